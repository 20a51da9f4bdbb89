/*
 * Wraps calloc and free around two atomics: a countdown that DbAlloc uses up to fail one chosen
 * request, and a live count that DbAlloc raises and DbFree lowers.
 */
#include "database/db_alloc.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<unsigned int> g_failCountdown{0}; // 0: no failure planned
std::atomic<long> g_live{0};
} // namespace

void *DbAlloc(size_t size) {
    unsigned int countdown = g_failCountdown.load(std::memory_order_relaxed);
    if (countdown != 0) {
        // After DbFailAllocation(3), two calls store 2 and 1 and still allocate; the third stores
        // 0 and returns null, which also ends the injection.
        g_failCountdown.store(countdown - 1, std::memory_order_relaxed);
        if (countdown == 1) return nullptr;
    }
    void *record = std::calloc(1, size);
    // Counted only on success, because DbFree takes nothing off for null.
    if (record) g_live.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void DbFree(void *record) {
    if (!record) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(record);
}

void DbFailAllocation(unsigned int nth) { g_failCountdown.store(nth, std::memory_order_relaxed); }

long DbLiveAllocations() { return g_live.load(std::memory_order_relaxed); }
