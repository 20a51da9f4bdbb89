// The few operating-system services the library uses. The Win32 back end
// calls the real API; the POSIX back end rebuilds the same behaviour on
// pthreads and dlopen.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ES_STDCALL __stdcall
#else
#define ES_STDCALL
#endif

// A thread's start routine: one pointer argument, a 32-bit exit code.
typedef unsigned long(ES_STDCALL *PlatformThreadProc)(void *arg);

// A thread timer's procedure: window, message, timer id, system time.
typedef void(ES_STDCALL *PlatformTimerProc)(void *window, unsigned int message, uintptr_t timerId,
                                            unsigned long time);

typedef void *PlatformThread;  // null: no thread
typedef void *PlatformLibrary; // null: not loaded
typedef void (*PlatformProc)(void);

// Mutual exclusion shared by the ring's writer, reader and reset.
struct PlatformLock {
#if defined(_WIN32)
    alignas(void *) unsigned char storage[24]; // a CRITICAL_SECTION (24 bytes on 32-bit)
#else
    alignas(void *) unsigned char storage[64]; // a pthread_mutex_t
#endif
};

void PlatformLockInit(PlatformLock *lock);
void PlatformLockEnter(PlatformLock *lock);
void PlatformLockLeave(PlatformLock *lock);
void PlatformLockDelete(PlatformLock *lock);

// Threads. PlatformThreadWait answers true once the thread has ended.
PlatformThread PlatformThreadStart(PlatformThreadProc proc, void *arg);
[[noreturn]] void PlatformThreadExit(unsigned long code);
bool PlatformThreadWait(PlatformThread thread);
void PlatformThreadClose(PlatformThread thread);
void PlatformSleep(unsigned int ms);

// Thread timer: fires proc every periodMs until killed. Returns the timer
// id, 0 when none could be set. On Windows it fires only while the setting
// thread dispatches messages and only that thread can kill it.
uintptr_t PlatformTimerSet(unsigned int periodMs, PlatformTimerProc proc);
bool PlatformTimerKill(uintptr_t timerId);

// Libraries.
PlatformLibrary PlatformLoadLibrary(const char *pathOrName);
PlatformProc PlatformGetProc(PlatformLibrary library, const char *name);
void PlatformFreeLibrary(PlatformLibrary library);

// Like GetSystemDirectoryA: the length written (without the zero), or the
// size needed (with the zero) when it does not fit; 0 on failure.
unsigned int PlatformGetSystemDirectory(char *buffer, unsigned int size);

// Debug output: OutputDebugStringA on Windows, standard error elsewhere.
void PlatformDebugOutput(const char *text);

// Test seams, not exported from the library.
typedef void (*PlatformDebugCapture)(const char *text, void *context);
void PlatformSetDebugCapture(PlatformDebugCapture capture, void *context); // null restores
void PlatformSetDebugEcho(bool echo); // false: captured text is not also written out
// The system directory query answers directory instead; an empty one makes
// the query fail (answer 0) like GetSystemDirectoryA does. Null restores.
void PlatformSetSystemDirectoryOverride(const char *directory);
// While set, thread starts answer null, or timer sets answer 0, as when the
// system has no thread or timer to give.
void PlatformSetThreadStartFailure(bool fail);
void PlatformSetTimerSetFailure(bool fail);
// Called with every answer of PlatformTimerSet (0 included) on the thread
// that set the timer, before the set returns: a test learns the id of a
// run's timer before the run's worker could end it. Null removes it.
typedef void (*PlatformTimerSetObserver)(uintptr_t timerId, void *context);
void PlatformSetTimerSetObserver(PlatformTimerSetObserver observer, void *context);
