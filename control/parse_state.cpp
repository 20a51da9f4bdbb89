/*
 * Holds the parse run's state that the exported functions share with other threads, starting out
 * uninitialised and idle.
 */
#include "control/parse_state.h"

std::atomic<uint8_t> Initialized{0};
std::atomic<uint8_t> ParseEnabled{0};
std::atomic<uint8_t> ParseStatus{kParseIdle};
std::atomic<uint16_t> GoodFibCount{0};
std::atomic<uint16_t> ParseCountLimit{kDefaultParseCountLimit};
std::atomic<uint16_t> ParseTimeoutMs{kDefaultParseTimeoutMs};
std::atomic<uint8_t> TimeoutFired{0};
std::atomic<uintptr_t> TimerId{0};
// Null means no worker is left to collect.
PlatformThread ParseThread = nullptr;
