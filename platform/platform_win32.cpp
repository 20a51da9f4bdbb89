// Win32 back end of the platform services: the real API.
#include "platform/platform.h"

#include <windows.h>

#include <atomic>
#include <cstring>

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlatformLock::storage), "lock storage too small");

static CRITICAL_SECTION *AsSection(PlatformLock *lock) {
    return reinterpret_cast<CRITICAL_SECTION *>(lock->storage);
}

void PlatformLockInit(PlatformLock *lock) { InitializeCriticalSection(AsSection(lock)); }
void PlatformLockEnter(PlatformLock *lock) { EnterCriticalSection(AsSection(lock)); }
void PlatformLockLeave(PlatformLock *lock) { LeaveCriticalSection(AsSection(lock)); }
void PlatformLockDelete(PlatformLock *lock) { DeleteCriticalSection(AsSection(lock)); }

PlatformThread PlatformThreadStart(PlatformThreadProc proc, void *arg) {
    return CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(proc), arg, 0, nullptr);
}

void PlatformThreadExit(unsigned long code) {
    ExitThread(code);
}

bool PlatformThreadWait(PlatformThread thread) {
    if (!thread) return false;
    return WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE) == WAIT_OBJECT_0;
}

void PlatformThreadClose(PlatformThread thread) {
    if (thread) CloseHandle(static_cast<HANDLE>(thread));
}

void PlatformSleep(unsigned int ms) { Sleep(ms); }

uintptr_t PlatformTimerSet(unsigned int periodMs, PlatformTimerProc proc) {
    // The timer procedure has TIMERPROC's form; the cast only restates it.
    TIMERPROC timerProc = reinterpret_cast<TIMERPROC>(reinterpret_cast<void (*)(void)>(proc));
    return SetTimer(nullptr, 0, periodMs, timerProc);
}

bool PlatformTimerKill(uintptr_t timerId) { return KillTimer(nullptr, timerId) == TRUE; }

PlatformLibrary PlatformLoadLibrary(const char *pathOrName) {
    if (!pathOrName) return nullptr;
    return LoadLibraryA(pathOrName);
}

PlatformProc PlatformGetProc(PlatformLibrary library, const char *name) {
    if (!library || !name) return nullptr;
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(library), name);
    return reinterpret_cast<PlatformProc>(reinterpret_cast<void (*)(void)>(proc));
}

void PlatformFreeLibrary(PlatformLibrary library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

static std::atomic<const char *> g_systemDirOverride{nullptr};

void PlatformSetSystemDirectoryOverride(const char *directory) { g_systemDirOverride.store(directory); }

unsigned int PlatformGetSystemDirectory(char *buffer, unsigned int size) {
    const char *dir = g_systemDirOverride.load();
    if (!dir) return GetSystemDirectoryA(buffer, size);
    size_t len = std::strlen(dir);
    if (len + 1 > size || !buffer) return static_cast<unsigned int>(len + 1);
    std::memcpy(buffer, dir, len + 1);
    return static_cast<unsigned int>(len);
}

static std::atomic<PlatformDebugCapture> g_capture{nullptr};
static std::atomic<void *> g_captureContext{nullptr};
static std::atomic<bool> g_echo{true};

void PlatformSetDebugCapture(PlatformDebugCapture capture, void *context) {
    g_captureContext.store(context);
    g_capture.store(capture);
}

void PlatformSetDebugEcho(bool echo) { g_echo.store(echo); }

void PlatformDebugOutput(const char *text) {
    if (!text) return;
    PlatformDebugCapture capture = g_capture.load();
    if (capture) {
        capture(text, g_captureContext.load());
        if (!g_echo.load()) return;
    }
    OutputDebugStringA(text);
}
