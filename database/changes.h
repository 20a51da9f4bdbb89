// The store's change marks. The shape number moves when nodes are added
// or released and when a key of the index changes (database/index.h); every
// write that changes a record byte sets g_dbWritten, which the FIG dispatch
// takes back after each decoder, moving the change numbers of the FIG kinds
// that read what that decoder writes (decoder/fig_walk.cpp). The dispatch
// skips a FIG whose bytes equal those of one applied while the shape and
// its kind's number stood as they stand, where such a repeat is known to
// change nothing and to print nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

extern uint32_t g_dbShape;
// A record byte has changed since the dispatch last took this back.
extern bool g_dbWritten;
// Change numbers are kept below this; past it the dispatch starts them
// again with an empty repeat table, long before a number could wrap.
constexpr uint32_t kDbChangeNumberLimit = 0x80000000u;
// Set while a FIG is decoded when applying the same FIG again would not be
// free of effect: a line that a repeat would print again, an allocation
// that a repeat would try again, a result that depends on what the entry
// record held before the FIG.
extern bool g_dbRepeatUnsafe;
// Set while a FIG is decoded whose repeat, while no record has changed,
// would change nothing and only print its lines again (FIG 0/14): which
// lines, one bit per entry, for the dispatch to print them again from.
extern uint32_t g_dbRepeatLines;

inline void DbRecordsChanged() { g_dbWritten = true; }
// Moves with the shape when nodes are released, the records are reset or
// the fast paths are switched, not when nodes are added: a repeat of a
// service organisation (FIG 0/2) that created or found its nodes finds them
// again however many other nodes were added since.
extern uint32_t g_dbResets;

// Nodes added. Also marked as a write, so that the dispatch looks at the
// numbers (and starts them again near their limit) before it next keeps or
// skips a FIG.
inline void DbShapeChanged() {
    ++g_dbShape;
    g_dbWritten = true;
}
// Nodes released, the records reset, the fast paths switched.
inline void DbShapeReset() {
    ++g_dbResets;
    DbShapeChanged();
}
// The shape number started again (the index is rebuilt at its next lookup).
void DbRestartShape();
inline void DbRepeatUnsafe() { g_dbRepeatUnsafe = true; }
inline void DbRepeatLines(uint32_t lines) { g_dbRepeatLines = lines; }

// Writes a record field, noting a change of its value.
template <typename Field, typename Value>
inline void DbStore(Field &field, Value value) {
    const Field v = static_cast<Field>(value);
    if (field != v) {
        field = v;
        DbRecordsChanged();
    }
}

// DbStore for each pair of (field, value, field, value, ...), in order.
template <typename Field, typename Value, typename... Rest>
inline void DbStoreAll(Field &field, const Value &value, Rest &&...rest) {
    DbStore(field, value);
    if constexpr (sizeof...(rest) > 0) DbStoreAll(static_cast<Rest &&>(rest)...);
}

// Copies n bytes into a record, noting a change.
inline void DbStoreBytes(void *to, const void *from, size_t n) {
    if (std::memcmp(to, from, n) != 0) {
        std::memcpy(to, from, n);
        DbRecordsChanged();
    }
}
