// The store's change numbers. The shape number moves when nodes are added
// or released and when a key of the index changes (database/index.h); the
// generation moves with the shape and with every write that changes a
// record byte, so that an unchanged generation means that no record has
// changed at all. The FIG dispatch skips a FIG whose bytes equal those of
// one applied at the current generation, where such a repeat is known to
// change nothing and to print nothing (decoder/fig_repeats.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

extern uint32_t g_dbShape;
extern uint32_t g_dbGeneration;
// Set while a FIG is decoded when applying the same FIG again would not be
// free of effect: a line that a repeat would print again, an allocation
// that a repeat would try again, a result that depends on what the entry
// record held before the FIG.
extern bool g_dbRepeatUnsafe;
// Set while a FIG is decoded whose repeat, while no record has changed,
// would change nothing and only print its lines again (FIG 0/14): which
// lines, one bit per entry, for the dispatch to print them again from.
extern uint32_t g_dbRepeatLines;

inline void DbRecordsChanged() { ++g_dbGeneration; }
inline void DbShapeChanged() {
    ++g_dbShape;
    ++g_dbGeneration;
}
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

// Copies n bytes into a record, noting a change.
inline void DbStoreBytes(void *to, const void *from, size_t n) {
    if (std::memcmp(to, from, n) != 0) {
        std::memcpy(to, from, n);
        DbRecordsChanged();
    }
}
