// Dispatching the calling thread's messages. A Windows thread timer (the
// run's timeout among them) fires only while its thread does this; on POSIX
// the timers need no help and there is nothing to dispatch.
#pragma once

#include <chrono>

#include "platform/platform.h"

#if defined(_WIN32)
#include <windows.h>
#endif

// Dispatches every message waiting for this thread, then returns.
inline void DispatchPendingMessages() {
#if defined(_WIN32)
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
#endif
}

// Dispatches this thread's messages for about ms milliseconds.
inline void PumpMessagesFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        DispatchPendingMessages();
        PlatformSleep(5);
    } while (std::chrono::steady_clock::now() < end);
}
