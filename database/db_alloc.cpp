#include "database/db_alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Under AddressSanitizer a kept node is poisoned behind its link, so that a
// use after release is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENSCAN_DB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ENSCAN_DB_ASAN)
#define ENSCAN_DB_ASAN 1
#endif
#if defined(ENSCAN_DB_ASAN)
#include <sanitizer/asan_interface.h>
#define ENSCAN_DB_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ENSCAN_DB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ENSCAN_DB_POISON(p, n) ((void)(p), (void)(n))
#define ENSCAN_DB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
std::atomic<unsigned int> g_failCountdown{0}; // 0: no failure planned
std::atomic<long> g_live{0};

// Released nodes by size, each list linked through the nodes' first bytes.
// The node types are few (a service and four kinds of component).
struct KeptNode {
    KeptNode *next;
};
struct KeptList {
    size_t size; // 0: unused
    KeptNode *first;
};
constexpr unsigned kNodeSizes = 8;
KeptList g_kept[kNodeSizes];
long g_keptCount = 0;

// Whether the allocation planned to fail is this one.
inline bool PlannedFailure() {
    unsigned int countdown = g_failCountdown.load(std::memory_order_relaxed);
    if (countdown == 0) return false;
    g_failCountdown.store(countdown - 1, std::memory_order_relaxed);
    return countdown == 1;
}

// A node holds at least its link while it is kept.
inline size_t NodeBytes(size_t size) { return size < sizeof(KeptNode) ? sizeof(KeptNode) : size; }

KeptList *ListOf(size_t size) {
    for (KeptList &list : g_kept)
        if (list.size == size) return &list;
    return nullptr;
}
} // namespace

void *DbAlloc(size_t size) {
    if (PlannedFailure()) return nullptr;
    void *record = std::calloc(1, size);
    if (record) g_live.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void DbFree(void *record) {
    if (!record) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(record);
}

void *DbAllocNode(size_t size) {
    if (PlannedFailure()) return nullptr;
    size = NodeBytes(size);
    KeptList *list = ListOf(size);
    if (list && list->first) {
        KeptNode *node = list->first;
        list->first = node->next;
        --g_keptCount;
        ENSCAN_DB_UNPOISON(node, size);
        std::memset(static_cast<void *>(node), 0, size);
        g_live.fetch_add(1, std::memory_order_relaxed);
        return node;
    }
    void *record = std::calloc(1, size);
    if (record) g_live.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void DbFreeNode(void *node, size_t size) {
    if (!node) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    size = NodeBytes(size);
    KeptList *list = ListOf(size);
    if (!list) list = ListOf(0); // a list for a size not seen before
    if (!list) {
        std::free(node);
        return;
    }
    list->size = size;
    KeptNode *kept = static_cast<KeptNode *>(node);
    kept->next = list->first;
    list->first = kept;
    ++g_keptCount;
    ENSCAN_DB_POISON(reinterpret_cast<char *>(node) + sizeof(KeptNode), size - sizeof(KeptNode));
}

void DbReleaseKeptNodes() {
    for (KeptList &list : g_kept) {
        while (list.first) {
            KeptNode *next = list.first->next;
            ENSCAN_DB_UNPOISON(list.first, list.size);
            std::free(list.first);
            list.first = next;
        }
        list.size = 0;
    }
    g_keptCount = 0;
}

void DbFailAllocation(unsigned int nth) { g_failCountdown.store(nth, std::memory_order_relaxed); }

long DbLiveAllocations() { return g_live.load(std::memory_order_relaxed); }

long DbKeptNodes() { return g_keptCount; }
