#include "stop_request.h"

#include <atomic>
#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

std::atomic<bool> g_stopRequested{false};

#if defined(_WIN32)
HANDLE g_handled = nullptr; // set once the cleanup is done

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_stopRequested = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: give the command time to
        // stop and flush (the system allows about five seconds).
        g_stopRequested = true;
        if (g_handled) WaitForSingleObject(g_handled, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
extern "C" void OnStopSignal(int) { g_stopRequested = true; }
#endif

} // namespace

void InstallStopHandlers() {
    g_stopRequested = false;
#if defined(_WIN32)
    if (!g_handled) g_handled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    else ResetEvent(g_handled);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the readers of the input go on; the watch loop polls the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool StopRequested() { return g_stopRequested.load(); }

void SetStopRequested(bool requested) { g_stopRequested = requested; }

void StopHandled() {
#if defined(_WIN32)
    if (g_handled) SetEvent(g_handled);
#endif
}

#if defined(_WIN32)
int DeliverConsoleEvent(unsigned long event) { return OnConsoleEvent(event); }
#endif
