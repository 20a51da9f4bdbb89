#include "database/fast_paths.h"

#include <atomic>

#include "database/index.h"

namespace {
// Relaxed: a test flips it between runs, never while a FIB is being decoded.
std::atomic<bool> g_fastPaths{true};
} // namespace

// The index is rebuilt (or put out of use) at the next lookup.
void DbSetFastPaths(bool on) {
    g_fastPaths.store(on, std::memory_order_relaxed);
    DbShapeChanged();
}

bool DbFastPathsOn() { return g_fastPaths.load(std::memory_order_relaxed); }
