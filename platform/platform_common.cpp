// The parts of the platform services that both back ends share: the test
// seams (debug capture, system directory override, failing thread starts
// and timer sets, an observer of timer sets) around the back end's own calls.
#include "platform/platform.h"

#include <atomic>
#include <cstring>

#include "platform/platform_backend.h"

namespace {
// Only the pointer is stored, so the caller's string must stay alive until the override is
// replaced or cleared with null.
std::atomic<const char *> g_systemDirOverride{nullptr};
std::atomic<PlatformDebugCapture> g_capture{nullptr};
std::atomic<void *> g_captureContext{nullptr};
std::atomic<bool> g_echo{true};
std::atomic<bool> g_failThreadStart{false};
std::atomic<bool> g_failTimerSet{false};
std::atomic<PlatformTimerSetObserver> g_timerSetObserver{nullptr};
std::atomic<void *> g_timerSetObserverContext{nullptr};
} // namespace

void PlatformSetThreadStartFailure(bool fail) { g_failThreadStart.store(fail); }
void PlatformSetTimerSetFailure(bool fail) { g_failTimerSet.store(fail); }

PlatformThread PlatformThreadStart(PlatformThreadProc proc, void *arg) {
    if (g_failThreadStart.load()) return nullptr;
    return BackendThreadStart(proc, arg);
}

void PlatformSetTimerSetObserver(PlatformTimerSetObserver observer, void *context) {
    // The context goes in before the observer; PlatformTimerSet loads them in the opposite order,
    // so a thread that sees a newly installed observer also finds its context.
    g_timerSetObserverContext.store(context);
    g_timerSetObserver.store(observer);
}

uintptr_t PlatformTimerSet(unsigned int periodMs, PlatformTimerProc proc) {
    // With the failure seam on, the back end is not called at all, so an id of 0 leaves no timer
    // running.
    const uintptr_t id = g_failTimerSet.load() ? 0 : BackendTimerSet(periodMs, proc);
    if (PlatformTimerSetObserver observer = g_timerSetObserver.load()) observer(id, g_timerSetObserverContext.load());
    return id;
}

void PlatformSetSystemDirectoryOverride(const char *directory) { g_systemDirOverride.store(directory); }

unsigned int AnswerDirectoryQuery(const char *directory, char *buffer, unsigned int size) {
    size_t len = std::strlen(directory);
    // With size 1024, a 1023-character directory is copied and answers 1023, while one of 1024
    // characters answers 1025 and leaves the buffer untouched. An empty directory that fits
    // answers 0, which callers read as failure.
    if (len + 1 > size || !buffer) return static_cast<unsigned int>(len + 1);
    std::memcpy(buffer, directory, len + 1);
    return static_cast<unsigned int>(len);
}

unsigned int PlatformGetSystemDirectory(char *buffer, unsigned int size) {
    const char *dir = g_systemDirOverride.load();
    if (!dir) return BackendGetSystemDirectory(buffer, size);
    return AnswerDirectoryQuery(dir, buffer, size);
}

void PlatformSetDebugCapture(PlatformDebugCapture capture, void *context) {
    g_captureContext.store(context);
    g_capture.store(capture);
}

void PlatformSetDebugEcho(bool echo) { g_echo.store(echo); }

void PlatformDebugOutput(const char *text) {
    if (!text) return;
    // Loaded once, so a reset to null on another thread cannot fall between the test and the call.
    PlatformDebugCapture capture = g_capture.load();
    if (capture) {
        capture(text, g_captureContext.load());
        // Echo matters only while a capture is set; without one the text is written out
        // regardless.
        if (!g_echo.load()) return;
    }
    BackendWriteDebugText(text);
}
