// POSIX back end of the platform services.
#include "platform/platform.h"
#include "platform/platform_backend.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatformLock::storage), "lock storage too small");

static pthread_mutex_t *AsMutex(PlatformLock *lock) {
    return reinterpret_cast<pthread_mutex_t *>(lock->storage);
}

void PlatformLockInit(PlatformLock *lock) { pthread_mutex_init(AsMutex(lock), nullptr); }
void PlatformLockEnter(PlatformLock *lock) { pthread_mutex_lock(AsMutex(lock)); }
void PlatformLockLeave(PlatformLock *lock) { pthread_mutex_unlock(AsMutex(lock)); }
void PlatformLockDelete(PlatformLock *lock) { pthread_mutex_destroy(AsMutex(lock)); }

// ---- threads ----

namespace {
struct PosixThread {
    pthread_t id;
    PlatformThreadProc proc;
    void *arg;
    bool joined;
};

void *ThreadTrampoline(void *raw) {
    PosixThread *t = static_cast<PosixThread *>(raw);
    unsigned long code = t->proc(t->arg);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(code));
}
} // namespace

PlatformThread BackendThreadStart(PlatformThreadProc proc, void *arg) {
    PosixThread *t = static_cast<PosixThread *>(std::calloc(1, sizeof(PosixThread)));
    if (!t) return nullptr;
    t->proc = proc;
    t->arg = arg;
    if (pthread_create(&t->id, nullptr, ThreadTrampoline, t) != 0) {
        std::free(t);
        return nullptr;
    }
    return t;
}

void PlatformThreadExit(unsigned long code) {
    pthread_exit(reinterpret_cast<void *>(static_cast<uintptr_t>(code)));
}

bool PlatformThreadWait(PlatformThread thread) {
    PosixThread *t = static_cast<PosixThread *>(thread);
    if (!t) return false;
    if (t->joined) return true;
    if (pthread_join(t->id, nullptr) != 0) return false;
    t->joined = true;
    return true;
}

void PlatformThreadClose(PlatformThread thread) {
    PosixThread *t = static_cast<PosixThread *>(thread);
    if (!t) return;
    if (!t->joined) pthread_detach(t->id);
    std::free(t);
}

void PlatformSleep(unsigned int ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// ---- thread timers: one thread per timer, calling the procedure every period ----

namespace {
struct PosixTimer {
    PosixTimer *next;
    uintptr_t id;
    unsigned int periodMs;
    PlatformTimerProc proc;
    pthread_t thread;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool killed;
};

pthread_mutex_t g_timersMutex = PTHREAD_MUTEX_INITIALIZER;
PosixTimer *g_timers = nullptr;
uintptr_t g_nextTimerId = 1;

void AddMs(struct timespec *ts, unsigned int ms) {
    ts->tv_sec += ms / 1000;
    ts->tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts->tv_nsec >= 1000000000L) {
        ts->tv_sec += 1;
        ts->tv_nsec -= 1000000000L;
    }
}

void *TimerThread(void *raw) {
    PosixTimer *t = static_cast<PosixTimer *>(raw);
    struct timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    pthread_mutex_lock(&t->mutex);
    for (;;) {
        AddMs(&due, t->periodMs);
        while (!t->killed) {
            if (pthread_cond_timedwait(&t->cond, &t->mutex, &due) == ETIMEDOUT) break;
        }
        if (t->killed) break;
        pthread_mutex_unlock(&t->mutex);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        t->proc(nullptr, 0x0113 /* timer message */, t->id,
                static_cast<unsigned long>(now.tv_sec * 1000 + now.tv_nsec / 1000000));
        pthread_mutex_lock(&t->mutex);
    }
    pthread_mutex_unlock(&t->mutex);
    return nullptr;
}
} // namespace

uintptr_t BackendTimerSet(unsigned int periodMs, PlatformTimerProc proc) {
    if (!proc) return 0;
    PosixTimer *t = static_cast<PosixTimer *>(std::calloc(1, sizeof(PosixTimer)));
    if (!t) return 0;
    // Windows raises periods below 10 ms to 10 ms; so do we.
    t->periodMs = periodMs < 10 ? 10 : periodMs;
    t->proc = proc;
    pthread_mutex_init(&t->mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&t->cond, &attr);
    pthread_condattr_destroy(&attr);

    pthread_mutex_lock(&g_timersMutex);
    t->id = g_nextTimerId++;
    if (g_nextTimerId == 0) g_nextTimerId = 1;
    // The id is known before the thread can fire, so the first firing matches.
    if (pthread_create(&t->thread, nullptr, TimerThread, t) != 0) {
        pthread_mutex_unlock(&g_timersMutex);
        pthread_cond_destroy(&t->cond);
        pthread_mutex_destroy(&t->mutex);
        std::free(t);
        return 0;
    }
    t->next = g_timers;
    g_timers = t;
    uintptr_t id = t->id;
    pthread_mutex_unlock(&g_timersMutex);
    return id;
}

bool PlatformTimerKill(uintptr_t timerId) {
    if (timerId == 0) return false;
    pthread_mutex_lock(&g_timersMutex);
    PosixTimer **link = &g_timers;
    while (*link && (*link)->id != timerId) link = &(*link)->next;
    PosixTimer *t = *link;
    if (t) *link = t->next;
    pthread_mutex_unlock(&g_timersMutex);
    if (!t) return false;

    pthread_mutex_lock(&t->mutex);
    t->killed = true;
    pthread_cond_signal(&t->cond);
    pthread_mutex_unlock(&t->mutex);
    if (pthread_equal(pthread_self(), t->thread)) {
        pthread_detach(t->thread); // killed from its own procedure: it ends by itself
        return true;               // (its storage is left, a rare and bounded cost)
    }
    pthread_join(t->thread, nullptr);
    pthread_cond_destroy(&t->cond);
    pthread_mutex_destroy(&t->mutex);
    std::free(t);
    return true;
}

// ---- libraries ----

PlatformLibrary PlatformLoadLibrary(const char *pathOrName) {
    if (!pathOrName) return nullptr;
    return dlopen(pathOrName, RTLD_NOW | RTLD_LOCAL);
}

PlatformProc PlatformGetProc(PlatformLibrary library, const char *name) {
    if (!library || !name) return nullptr;
    void *sym = dlsym(library, name);
    PlatformProc proc;
    static_assert(sizeof(proc) == sizeof(sym), "function and data pointers differ");
    std::memcpy(&proc, &sym, sizeof(proc));
    return proc;
}

void PlatformFreeLibrary(PlatformLibrary library) {
    if (library) dlclose(library);
}

// ---- the "system directory": where the library itself lies ----

namespace {
constexpr const char *kDriverFile = "/DEMODLIB.dll";
constexpr const char *kDriverFolder = "/enscan";

bool HoldsDriver(const char *directory) {
    char path[PATH_MAX];
    int n = std::snprintf(path, sizeof path, "%s%s", directory, kDriverFile);
    return n > 0 && static_cast<size_t>(n) < sizeof path && access(path, F_OK) == 0;
}

// The file this code was loaded from: the shared library, or the program
// when the objects are linked into it. Symbolic links are resolved, so a
// relative LD_LIBRARY_PATH or a link to the library leads to its real folder.
bool OwnFile(char *path, size_t size) {
    if (size < PATH_MAX) return false;
    Dl_info info;
    struct link_map *map = nullptr;
    void *self = reinterpret_cast<void *>(&PosixDriverDirectory);
    if (dladdr1(self, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0) return false;
    if (map && map->l_name && map->l_name[0] != '\0' && info.dli_fname)
        return realpath(info.dli_fname, path) != nullptr;
    // The program itself: its name in dladdr's answer may be a bare argv[0].
    return realpath("/proc/self/exe", path) != nullptr;
}
} // namespace

unsigned int PosixDriverDirectory(const char *ownFile, char *buffer, unsigned int size) {
    char dir[PATH_MAX + 16];
    size_t len = std::strlen(ownFile);
    if (len >= PATH_MAX) return 0;
    std::memcpy(dir, ownFile, len + 1);
    char *slash = std::strrchr(dir, '/');
    if (!slash) return 0;
    if (slash == dir) slash++; // a file in the root folder
    *slash = '\0';
    // A driver beside the library comes first; the library's own folder
    // enscan/ (where the simulated driver is installed) only without one.
    if (!HoldsDriver(dir)) {
        size_t dirLen = std::strlen(dir);
        std::memcpy(dir + dirLen, kDriverFolder, std::strlen(kDriverFolder) + 1);
        if (!HoldsDriver(dir)) dir[dirLen] = '\0';
    }
    return AnswerDirectoryQuery(dir, buffer, size);
}

// Found at run time, so an installed copy finds its driver under any
// prefix. Answers 0 (the binding then loads by bare name) when the
// library's own location cannot be told.
unsigned int BackendGetSystemDirectory(char *buffer, unsigned int size) {
    char own[PATH_MAX];
    if (!OwnFile(own, sizeof own)) return 0;
    return PosixDriverDirectory(own, buffer, size);
}

// ---- debug output ----

void BackendWriteDebugText(const char *text) {
    // One write per message keeps lines of different threads apart.
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = write(STDERR_FILENO, text, len);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        text += n;
        len -= static_cast<size_t>(n);
    }
}
