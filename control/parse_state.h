// The state that steers a parse run, shared by the exported functions, the
// parse worker and the FIC callback. Each variable is read and written
// whole (atomics, no lock); the worker's store of 1 into ParseStatus is a
// release that ENSCAN_GetMCI's read acquires, so an application that reads
// 1 sees the finished records.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

constexpr uint16_t kDefaultParseCountLimit = 480;
constexpr uint16_t kDefaultParseTimeoutMs = 10000;

// ParseStatus values.
enum : uint8_t {
    kParseIdle = 0,     // no run since ENSCAN_Initialize
    kParseComplete = 1, // the MCI is complete
    kParseRunning = 2,  // parsing
    kParseTimedOut = 3, // the run timed out
};

extern std::atomic<uint8_t> Initialized;
extern std::atomic<uint8_t> ParseEnabled;
extern std::atomic<uint8_t> ParseStatus;
extern std::atomic<uint16_t> GoodFibCount;
extern std::atomic<uint16_t> ParseCountLimit;
extern std::atomic<uint16_t> ParseTimeoutMs;
extern std::atomic<uint8_t> TimeoutFired;
extern std::atomic<uintptr_t> TimerId;
// Touched only by the exported functions, which run on the application's thread.
extern PlatformThread ParseThread;
