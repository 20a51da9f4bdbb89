#include "database/fast_paths.h"

#include <atomic>

namespace {
// Relaxed: a test flips it between runs, never while a FIB is being decoded.
std::atomic<bool> g_fastPaths{true};
} // namespace

void DbSetFastPaths(bool on) { g_fastPaths.store(on, std::memory_order_relaxed); }

bool DbFastPathsOn() { return g_fastPaths.load(std::memory_order_relaxed); }
