/*
 * Counts and optionally logs heap calls as they pass through to the real allocator. The linker's
 * --wrap routes malloc, calloc, realloc and free to the __wrap_ functions, which update atomic
 * counters and forward to __real_. Callers take HeapCountsNow before and after a stretch of work
 * and subtract; HeapLogStart and HeapLogStop bracket the same stretch when sizes are wanted.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);
void __real_free(void *p);
}

namespace {

std::atomic<uint64_t> g_malloc{0}, g_calloc{0}, g_realloc{0}, g_free{0}, g_new{0}, g_delete{0},
    g_bytes{0};
std::atomic<bool> g_logging{false};
std::atomic<size_t> g_logNext{0};
bench::HeapLogEntry g_log[bench::kHeapLogCapacity];

// Bytes are added even while the log is off. fetch_add hands concurrent callers different slots;
// once the array is full, entries are dropped but g_logNext keeps rising.
void Log(bench::HeapCall call, size_t size) {
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    if (!g_logging.load(std::memory_order_relaxed)) return;
    const size_t i = g_logNext.fetch_add(1, std::memory_order_relaxed);
    if (i < bench::kHeapLogCapacity) g_log[i] = {call, size};
}

} // namespace

extern "C" {

void *__wrap_malloc(size_t size) {
    g_malloc.fetch_add(1, std::memory_order_relaxed);
    Log(bench::kHeapMalloc, size);
    return __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
    g_calloc.fetch_add(1, std::memory_order_relaxed);
    Log(bench::kHeapCalloc, count * size);
    return __real_calloc(count, size);
}

void *__wrap_realloc(void *p, size_t size) {
    g_realloc.fetch_add(1, std::memory_order_relaxed);
    Log(bench::kHeapRealloc, size);
    return __real_realloc(p, size);
}

void __wrap_free(void *p) {
    // free(nullptr) releases nothing, so counting it would upset the comparison with allocations.
    if (p) g_free.fetch_add(1, std::memory_order_relaxed);
    __real_free(p);
}

} // extern "C"

void *operator new(size_t size) {
    g_new.fetch_add(1, std::memory_order_relaxed);
    Log(bench::kHeapNew, size);
    // Calling __real_malloc keeps a new from being counted as a malloc too. A request of 0 bytes
    // becomes 1, since operator new must not return null.
    if (void *p = __real_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void *operator new[](size_t size) { return ::operator new(size); }

void *operator new(size_t size, const std::nothrow_t &) noexcept {
    g_new.fetch_add(1, std::memory_order_relaxed);
    Log(bench::kHeapNew, size);
    return __real_malloc(size ? size : 1);
}

void *operator new[](size_t size, const std::nothrow_t &tag) noexcept { return ::operator new(size, tag); }

void operator delete(void *p) noexcept {
    if (p) g_delete.fetch_add(1, std::memory_order_relaxed);
    __real_free(p);
}
void operator delete[](void *p) noexcept { ::operator delete(p); }
void operator delete(void *p, size_t) noexcept { ::operator delete(p); }
void operator delete[](void *p, size_t) noexcept { ::operator delete(p); }

namespace bench {

HeapCounts HeapCountsNow() {
    return {g_malloc.load(), g_calloc.load(), g_realloc.load(), g_free.load(),
            g_new.load(),    g_delete.load(), g_bytes.load()};
}

HeapCounts operator-(const HeapCounts &a, const HeapCounts &b) {
    return {a.malloc - b.malloc, a.calloc - b.calloc,     a.realloc - b.realloc, a.free - b.free,
            a.opNew - b.opNew,   a.opDelete - b.opDelete, a.bytes - b.bytes};
}

void HeapLogStart() {
    // The index is rewound before logging is switched on, so the first entry lands in slot 0.
    g_logNext.store(0);
    g_logging.store(true);
}

size_t HeapLogStop() {
    g_logging.store(false);
    const size_t n = g_logNext.load();
    // After 5000 logged calls g_logNext is 5000, but only 4096 entries exist.
    return n < kHeapLogCapacity ? n : kHeapLogCapacity;
}

// No range check: i must be below the count HeapLogStop returned.
const HeapLogEntry &HeapLogAt(size_t i) { return g_log[i]; }

} // namespace bench
