// Counts of heap calls made by the library's objects and the benchmarks,
// through the linker's --wrap of malloc, calloc, realloc and free (set on
// enscan_bench) and a replacement of the global operator new and delete.
// Calls made inside the C and C++ runtimes themselves are not seen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

struct HeapCounts {
    uint64_t malloc, calloc, realloc, free, opNew, opDelete;
    uint64_t bytes; // requested by malloc, calloc, realloc and new

    uint64_t Allocations() const { return malloc + calloc + realloc + opNew; }
    uint64_t Releases() const { return free + opDelete; }
};

HeapCounts HeapCountsNow();
HeapCounts operator-(const HeapCounts &a, const HeapCounts &b);

// A log of the allocations made while it is on: the call (kind) and the size.
enum HeapCall : uint8_t { kHeapMalloc, kHeapCalloc, kHeapRealloc, kHeapNew };
struct HeapLogEntry {
    HeapCall call;
    size_t size;
};
constexpr size_t kHeapLogCapacity = 4096;
void HeapLogStart();
// Stops logging; returns how many entries were logged (at most the capacity).
size_t HeapLogStop();
const HeapLogEntry &HeapLogAt(size_t i);

} // namespace bench
