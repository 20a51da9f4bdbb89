// Win32 back end of the platform services: the real API.
#include "platform/platform.h"
#include "platform/platform_backend.h"

#include <windows.h>

#include <cstring>

// Turns the portable platform calls into Win32 ones, with null checks on thread handles, libraries
// and names. Locks are built in place: the section lives in the lock's own storage bytes, so its
// size is checked at compile time, and Enter and Leave are valid just between Init and Delete. A
// thread is started, waited for and then closed, since waiting leaves its handle open.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlatformLock::storage), "lock storage too small");

static CRITICAL_SECTION *AsSection(PlatformLock *lock) {
    return reinterpret_cast<CRITICAL_SECTION *>(lock->storage);
}

void PlatformLockInit(PlatformLock *lock) { InitializeCriticalSection(AsSection(lock)); }
void PlatformLockEnter(PlatformLock *lock) { EnterCriticalSection(AsSection(lock)); }
void PlatformLockLeave(PlatformLock *lock) { LeaveCriticalSection(AsSection(lock)); }
void PlatformLockDelete(PlatformLock *lock) { DeleteCriticalSection(AsSection(lock)); }

PlatformThread BackendThreadStart(PlatformThreadProc proc, void *arg) {
    // A failed CreateThread gives null, which PlatformThreadWait answers with false and
    // PlatformThreadClose ignores.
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

uintptr_t BackendTimerSet(unsigned int periodMs, PlatformTimerProc proc) {
    // The timer procedure has TIMERPROC's form; the cast only restates it.
    TIMERPROC timerProc = reinterpret_cast<TIMERPROC>(reinterpret_cast<void (*)(void)>(proc));
    // Without a window the id argument is ignored and Windows returns a new id, or 0 on failure.
    // The procedure runs when the calling thread dispatches its messages.
    return SetTimer(nullptr, 0, periodMs, timerProc);
}

// Has to run on the thread that set the timer; from another thread KillTimer fails and the answer
// is false.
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

unsigned int BackendGetSystemDirectory(char *buffer, unsigned int size) {
    return GetSystemDirectoryA(buffer, size);
}

void BackendWriteDebugText(const char *text) { OutputDebugStringA(text); }
