// Helpers for tests that drive the exported functions like an application.
#pragma once

#include <chrono>
#include <string>

#include "demodsim.h"
#include "enscan.h"
#include "platform/platform.h"
#include "support/message_pump.h"

#if defined(_WIN32)
#include <windows.h>
#endif

// Where a test of the library with the simulated driver begins: nothing
// playing or open, the library de-initialised.
inline void StartFromNothing() {
    DEMODSIM_Stop();
    DEMODSIM_Close();
    ENSCAN_DeInitialize();
}

// Polls ENSCAN_GetMCI while dispatching messages until it answers other
// than 2 or maxMs pass. Returns the last answer.
inline int PollMCI(MCI **mci, int maxMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    int rc;
    while ((rc = ENSCAN_GetMCI(mci)) == ENSCAN_MCI_PENDING && std::chrono::steady_clock::now() < end)
        PumpMessagesFor(10);
    return rc;
}

// Directory holding the test binaries and DEMODLIB.dll, in the platform's form.
inline std::string TestBinDir() {
#if defined(_WIN32)
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/"));
#else
    return ENSCAN_TEST_BIN_DIR;
#endif
}

inline std::string CorpusPath(const char *name) {
    return std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/" + name;
}
