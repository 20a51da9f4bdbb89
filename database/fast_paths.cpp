#include "database/fast_paths.h"

#include <atomic>

#include "database/index.h"

std::atomic<bool> g_dbFastPaths{true};

// The index is rebuilt (or put out of use) at the next lookup.
void DbSetFastPaths(bool on) {
    g_dbFastPaths.store(on, std::memory_order_relaxed);
    DbShapeReset();
}
