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

// Three kinds of FIG find every record they touch by one key per entry:
// the sub-channel organisation (FIG 0/1) by SubChId, packet mode (0/3) by
// SCId, programme type (0/17) by SId. The repeat table follows them by key:
// their kept FIGs stay valid across writes, nodes added and packet-mode
// components moved under keys that none of them holds, and the kind's
// generation moves ("the kind is touched") only when such a change meets a
// key that a FIG kept at the kind's current generation holds.
enum DbKeyKind : uint8_t { kDbKeySubCh, kDbKeySCId, kDbKeySId, kDbKeyKinds };
constexpr unsigned kDbKeys = 4096; // per kind; SIds are folded into it
// The repeat table's generation of each FIG kind (type 0 extensions 0-31,
// then type 1 extensions 0-7), which the dispatch moves (decoder/fig_walk.cpp).
constexpr unsigned kDbFigKinds = 40;
extern uint32_t g_dbKindGenerations[kDbFigKinds];
constexpr uint8_t kDbKeyedFigKinds[kDbKeyKinds] = {1, 3, 17};
// 1 + the kind's generation when a FIG with the key was last kept (0: never).
extern uint32_t g_dbKeyStamps[kDbKeyKinds][kDbKeys];
// FIG kinds touched since the dispatch last took this back, a bit per kind.
extern uint64_t g_dbKindsTouched;
// The keys of the FIG being decoded; a count above kDbMaxFigKeys: more keys
// than were noted.
constexpr unsigned kDbMaxFigKeys = 16;
extern uint16_t g_dbFigKeys[kDbMaxFigKeys];
extern unsigned g_dbFigKeyCount;

inline unsigned DbSIdKey(uint32_t sid) { return (sid ^ (sid >> 12) ^ (sid >> 24)) & (kDbKeys - 1); }
inline void DbKindTouched(DbKeyKind kind) { g_dbKindsTouched |= 1ull << kDbKeyedFigKinds[kind]; }
// A FIG of the kind kept at its current generation holds the key.
inline bool DbKeyHeld(DbKeyKind kind, unsigned key) {
    return g_dbKeyStamps[kind][key & (kDbKeys - 1)] == g_dbKindGenerations[kDbKeyedFigKinds[kind]] + 1;
}
// A change under the key.
inline void DbKeyTouched(DbKeyKind kind, unsigned key) {
    if (DbKeyHeld(kind, key)) DbKindTouched(kind);
}
inline void DbBeginFigKeys() { g_dbFigKeyCount = 0; }
// A key of the FIG being decoded. A FIG with more keys than fit is not kept.
inline void DbNoteFigKey(unsigned key) {
    if (g_dbFigKeyCount < kDbMaxFigKeys) {
        g_dbFigKeys[g_dbFigKeyCount++] = static_cast<uint16_t>(key & (kDbKeys - 1));
    } else {
        g_dbFigKeyCount = kDbMaxFigKeys + 1;
        DbRepeatUnsafe();
    }
}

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
