/*
 * Waits for a given time; on Windows it alternates between emptying the message queue and sleeping
 * until a message or the deadline comes.
 */
#include "message_wait.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

void WaitDispatchingMessages(unsigned milliseconds) {
#if defined(_WIN32)
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return;
        // Wakes early when a message (the timer's) arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}
