// The FIG walk over a FIB's data field and the dispatch of each type 0 and
// type 1 FIG to the decoder of its extension. FIGs are read in place in the
// FIB buffer; nothing is copied or allocated.
#include <cstring>

#include "database/changes.h"
#include "database/fast_paths.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "decoder/fig_decoders.h"

namespace {

// The FIB data field is bytes 0-29; the CRC follows.
constexpr uint8_t kLastDataByte = 29;
constexpr uint8_t kEndMarker = 0xFF;

using FigDecoder = void (*)(FigView, uint8_t);

// Indexed by extension; null: no decoder, the FIG is ignored.
constexpr FigDecoder kFig0Decoders[32] = {
    DecodeFIG0_0,  DecodeFIG0_1,  DecodeFIG0_2,  DecodeFIG0_3,  nullptr,       DecodeFIG0_5,
    nullptr,       nullptr,       DecodeFIG0_8,  DecodeFIG0_9,  DecodeFIG0_10, nullptr,
    nullptr,       DecodeFIG0_13, DecodeFIG0_14, nullptr,       DecodeFIG0_16, DecodeFIG0_17,
    DecodeFIG0_18, DecodeFIG0_19, nullptr,       nullptr,       nullptr,       nullptr,
    nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr,
    nullptr,       DecodeFIG0_31,
};

constexpr FigDecoder kFig1Decoders[8] = {
    DecodeFIG1_0, DecodeFIG1_1, nullptr, nullptr, DecodeFIG1_4, DecodeFIG1_5, nullptr, nullptr,
};

FigDispatchObserver dispatchObserver = nullptr;

// The FIGs whose decoders, given the same bytes again while no record has
// changed, change nothing and print nothing, unless the decoder said
// otherwise (DbRepeatUnsafe) when it applied them: FIG 0/1, 0/2, 0/3, 0/5,
// 0/8, 0/9, 0/13, 0/16, 0/17, 0/18, 0/19 and the labels 1/0, 1/1, 1/4,
// 1/5; and FIG 0/14, whose repeat changes nothing and traces again the
// lines it traced (DbRepeatLines), which the dispatch prints from what it
// kept. Not FIG 0/0 and 0/10 (their counts and times change) and 0/31 (it
// traces every time).
constexpr uint8_t kFecExtension = 14;
constexpr uint32_t kRepeatFree0 = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) |
                                  (1u << 13) | (1u << kFecExtension) | (1u << 16) | (1u << 17) | (1u << 18) |
                                  (1u << 19);
constexpr uint32_t kRepeatFree1 = (1u << 0) | (1u << 1) | (1u << 4) | (1u << 5);

// A FIG's bytes as four words that, with its length, give back every byte:
// from 8 bytes on the first and last eight, past 16 also bytes 8-15 and the
// eight before the last eight; below 8 the bytes packed into the first word.
// Only the FIG's own bytes are read.
struct FigWords {
    uint64_t w[4];
};

inline uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr uint8_t kMaxFigLen = 31;

// len: 1 to kMaxFigLen.
inline FigWords ReadFigWords(const uint8_t *data, uint8_t len) {
    FigWords f{};
    if (len >= 8) {
        f.w[0] = Load64(data);
        f.w[1] = Load64(data + len - 8);
        if (len > 16) {
            f.w[2] = Load64(data + 8);
            f.w[3] = Load64(data + len - 16);
        }
    } else if (len >= 4) {
        f.w[0] = Load32(data) | (static_cast<uint64_t>(Load32(data + len - 4)) << 32);
    } else {
        f.w[0] = data[0] | (static_cast<uint32_t>(data[len >> 1]) << 8) | (static_cast<uint32_t>(data[len - 1]) << 16);
    }
    return f;
}

// The FIG kinds: type 0 extensions 0-31, then type 1 extensions 0-7.
constexpr unsigned kKinds = 40;
constexpr unsigned kType1Kinds = 32;
constexpr unsigned kAnyWriter = kKinds; // writes made outside a decoder
inline unsigned KindOf(uint8_t type, uint8_t extension) { return (static_cast<unsigned>(type) << 5) | extension; }

// Which kinds read what a kind's decoder writes: every kind its own fields
// (each store compares first, a repeat stores nothing new), and across
// kinds the ensemble's EId (FIG 0/0) that the ensemble label (1/0) is
// matched against, the sub-channel of a packet-mode component (0/3) by
// which the sub-channel organisation (0/1) and the FEC scheme (0/14) find
// it, the SCIdS (0/8) that user applications (0/13) and
// component labels (1/4) find their component by, the clusters (0/18) that
// switching (0/19) finds its service by, and the service label fields,
// written by 1/1 and 1/5 alike. Everything else a decoder reads is the
// shape: the nodes and the keys of the index. The kinds followed by key
// (database/changes.h) are moved by touches instead: a write of their own
// that meets a key of a kept FIG, and for FIG 0/1 a packet-mode component
// moved by 0/3 into or out of a sub-channel whose first holder it belongs to
// (the store's notes touch it).
struct ReaderTable {
    uint64_t of[kKinds];
};
constexpr uint64_t KindBit(unsigned kind) { return 1ull << kind; }
constexpr uint64_t kKeyedKindBits =
    KindBit(kDbKeyedFigKinds[kDbKeySubCh]) | KindBit(kDbKeyedFigKinds[kDbKeySCId]) | KindBit(kDbKeyedFigKinds[kDbKeySId]);
constexpr ReaderTable MakeReaders() {
    ReaderTable r{};
    for (unsigned k = 0; k < kKinds; ++k) r.of[k] = KindBit(k) & ~kKeyedKindBits;
    r.of[0] |= KindBit(kType1Kinds + 0);
    r.of[3] |= KindBit(14);
    r.of[8] |= KindBit(13) | KindBit(kType1Kinds + 4);
    r.of[18] |= KindBit(19);
    r.of[kType1Kinds + 1] |= KindBit(kType1Kinds + 5);
    r.of[kType1Kinds + 5] |= KindBit(kType1Kinds + 1);
    return r;
}
constexpr ReaderTable kReaders = MakeReaders();
constexpr uint64_t kEveryKind = (1ull << kKinds) - 1;

// Per kind, the generation: a number that moves whenever a record that the
// kind's decoding reads has changed, and for every kind but FIG 0/2 and the
// keyed ones when the shape has moved (those when touched, see above). It keys the repeat table: a kind's FIG applied at a generation is
// applied again to the same records while the generation stands. Each
// number only grows, and starts again below kDbChangeNumberLimit.
static_assert(kKinds == kDbFigKinds);
uint32_t (&kindGenerations)[kKinds] = g_dbKindGenerations;
// Every generation moves at most once per NoteWrites, so none is above
// this count of them: the numbers start again when it reaches the limit.
uint32_t generationBound = 0;
uint32_t shapeSeen = 0;  // g_dbShape when the generations last took it in
uint32_t resetsSeen = 0; // and g_dbResets
constexpr unsigned kServiceOrgKind = 2; // FIG 0/2: its repeats survive nodes added (database/changes.h)

inline uint32_t KindGeneration(unsigned kind) { return kindGenerations[kind]; }

// Which DbKeyKind each kind is followed by; kDbKeyKinds: none.
struct KeyKindTable {
    uint8_t of[kKinds];
};
constexpr KeyKindTable MakeKeyKinds() {
    KeyKindTable t{};
    for (unsigned kind = 0; kind < kKinds; ++kind) t.of[kind] = kDbKeyKinds;
    for (uint8_t k = 0; k < kDbKeyKinds; ++k) t.of[kDbKeyedFigKinds[k]] = k;
    return t;
}
constexpr KeyKindTable kKeyKinds = MakeKeyKinds();
inline bool Keyed(unsigned kind) { return (kKeyedKindBits >> kind & 1) != 0; }

// FIGs applied lately, each with its kind's generation right after it:
// tag = generation | form, form = (kind << 8 | length) << 32. Tag 0
// (length 0): empty, since a FIG of length 0 is never decoded.
// lines: what the decoder said a repeat traces again (FIG 0/14).
struct SeenFig {
    uint64_t tag;
    FigWords bytes;
    uint32_t lines;
};
constexpr unsigned kSeenBits = 13; // 8192 slots of 48 bytes
constexpr uint64_t kSeenMask = (1u << kSeenBits) - 1;
SeenFig seenFigs[1u << kSeenBits];
uint64_t repeatTableMisses = 0;

inline uint64_t SeenForm(unsigned kind, uint8_t len) { return ((static_cast<uint64_t>(kind) << 8) | len) << 32; }

inline bool SameFig(const SeenFig &seen, uint64_t tag, const FigWords &f) {
    return seen.tag == tag && ((seen.bytes.w[0] ^ f.w[0]) | (seen.bytes.w[1] ^ f.w[1]) |
                               (seen.bytes.w[2] ^ f.w[2]) | (seen.bytes.w[3] ^ f.w[3])) == 0;
}

// A slot holds a FIG of its kind's current generation.
inline bool SlotInUse(const SeenFig &seen) {
    const unsigned kind = static_cast<unsigned>(seen.tag >> 40) & 0x3F;
    return (seen.tag >> 32) != 0 && kind < kKinds && static_cast<uint32_t>(seen.tag) == KindGeneration(kind);
}

// Whole FIBs whose every FIG was skipped as a repeat, each with the kinds
// of its FIGs and the sum of their generations then: while the sum stands
// (each generation only grows, so the sum stands only while every one of
// them does), walking the FIB again would skip every FIG once more, and
// the FIB is passed over whole. A FIB with a FIG that is always decoded
// (0/0, 0/10, 0/31) or whose repeat prints (0/14) is never kept here. Its
// 30 bytes are four words: bytes 0-7, 8-15, 16-23 and 22-29.
constexpr unsigned kFibKinds = 8; // a FIB with more FIGs is not kept
struct SeenFib {
    uint64_t w[4];
    uint64_t generations;
    uint8_t kinds[kFibKinds];
    uint8_t count; // 0: empty
};
constexpr unsigned kSeenFibBits = 10; // 1024 slots of 56 bytes
SeenFib seenFibs[1u << kSeenFibBits];

struct FibWords {
    uint64_t w[4];
};
inline FibWords ReadFibWords(const uint8_t *fib) {
    return FibWords{{Load64(fib), Load64(fib + 8), Load64(fib + 16), Load64(fib + 22)}};
}
inline SeenFib &FibSlot(const FibWords &f) {
    const uint64_t hash = ((f.w[0] * 0x9E3779B97F4A7C15ull) ^ f.w[1] ^ (f.w[2] >> 7) ^ (f.w[3] << 3)) *
                          0x9E3779B97F4A7C15ull;
    return seenFibs[hash >> (64 - kSeenFibBits)];
}
inline bool SameFib(const SeenFib &seen, const FibWords &f) {
    return ((seen.w[0] ^ f.w[0]) | (seen.w[1] ^ f.w[1]) | (seen.w[2] ^ f.w[2]) | (seen.w[3] ^ f.w[3])) == 0;
}
inline uint64_t GenerationSum(const uint8_t *kinds, unsigned count) {
    uint64_t sum = 0;
    for (unsigned i = 0; i < count; ++i) sum += kindGenerations[kinds[i]];
    return sum;
}

// Every number and the shape start again, with an empty table, so that no
// kept FIG can pass for one of the new numbers.
void RestartChangeNumbers() {
    std::memset(seenFigs, 0, sizeof seenFigs);
    std::memset(seenFibs, 0, sizeof seenFibs);
    std::memset(kindGenerations, 0, sizeof kindGenerations);
    generationBound = 0;
    DbRestartShape();
    shapeSeen = g_dbShape;
    resetsSeen = g_dbResets;
}

// One of the keys of the FIG just decoded is held by a kept FIG of its kind
// (or it had more keys than were noted).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool FigKeyHeld(DbKeyKind kind) {
    if (g_dbFigKeyCount > kDbMaxFigKeys) return true;
    const uint32_t *stamps = g_dbKeyStamps[kind];
    const uint32_t held = g_dbKindGenerations[kDbKeyedFigKinds[kind]] + 1;
    for (unsigned i = 0; i < g_dbFigKeyCount; ++i)
        if (stamps[g_dbFigKeys[i]] == held) return true;
    return false;
}

// Takes back g_dbWritten after a decoder of the kind (kAnyWriter: writes
// made elsewhere, which every kind may read) and moves the generations of
// the kinds that read what it wrote, or of every kind when the shape moved.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void NoteWrites(unsigned writer) {
    g_dbWritten = false;
    const bool restart = g_dbShape >= kDbChangeNumberLimit || ++generationBound >= kDbChangeNumberLimit;
    const uint64_t touched = g_dbKindsTouched;
    g_dbKindsTouched = 0;
    if (g_dbShape != shapeSeen) {
        // Every kind at once, in a loop the compiler vectorises; FIG 0/2,
        // which reads nothing but the nodes, and the keyed kinds, which the
        // notes of nodes added touched where it mattered, only when nodes
        // were released or reset, or when writes made outside a decoder may
        // concern them.
        const bool everyKind = g_dbResets != resetsSeen || writer >= kKinds;
        shapeSeen = g_dbShape;
        resetsSeen = g_dbResets;
        for (uint32_t &generation : kindGenerations) ++generation;
        if (!everyKind)
            for (uint64_t kept = (KindBit(kServiceOrgKind) | kKeyedKindBits) & ~touched; kept; kept &= kept - 1)
                --kindGenerations[__builtin_ctzll(kept)];
    } else {
        for (uint64_t readers = (writer < kKinds ? kReaders.of[writer] : kEveryKind) | touched; readers;
             readers &= readers - 1)
            ++kindGenerations[__builtin_ctzll(readers)];
    }
    if (restart) RestartChangeNumbers();
}

// Each FIG may lie in one of two slots, from a hash of its first and last
// eight bytes, length and type: the top bits and the bits below them.
inline uint64_t SeenHash(const FigWords &f, uint64_t form) {
    return ((f.w[0] * 0x9E3779B97F4A7C15ull) ^ f.w[1] ^ form) * 0x9E3779B97F4A7C15ull;
}
inline SeenFig &FirstSlot(uint64_t hash) { return seenFigs[hash >> (64 - kSeenBits)]; }
inline SeenFig &SecondSlot(uint64_t hash) { return seenFigs[(hash >> (64 - 2 * kSeenBits)) & kSeenMask]; }

// After a decoder of the kind that wrote: a keyed kind's writes, made under
// the FIG's own keys, touch the kind when they meet a key of a kept FIG.
inline void NoteDecoderWrites(unsigned kind) {
    if (Keyed(kind) && FigKeyHeld(static_cast<DbKeyKind>(kKeyKinds.of[kind]))) g_dbKindsTouched |= KindBit(kind);
    NoteWrites(kind);
}

// A FIG that neither slot holds at its kind's current generation: decoded,
// and kept unless the decoder said a repeat would not be free of effect. It
// takes the first slot unless that holds a FIG of its kind's current
// generation and the second does not. Apart from the walk, which it would
// crowd.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void DecodeAndKeep(FigDecoder decoder, const uint8_t *data, unsigned kind, uint8_t len, uint8_t arg,
                   uint64_t hash, const FigWords &words) {
    ++repeatTableMisses;
    g_dbRepeatUnsafe = false;
    g_dbRepeatLines = 0;
    decoder(FigView{data, len}, arg);
    if (g_dbWritten) NoteDecoderWrites(kind);
    // Not kept: neither slot holds it at this generation or a later one
    // (the numbers only grow until they start again with an empty table).
    if (g_dbRepeatUnsafe) return;
    SeenFig &first = FirstSlot(hash);
    SeenFig &second = SecondSlot(hash);
    SeenFig &slot = SlotInUse(first) && !SlotInUse(second) ? second : first;
    slot.tag = KindGeneration(kind) | SeenForm(kind, len);
    slot.bytes = words;
    slot.lines = g_dbRepeatLines;
    // Its keys, for the changes under them to find (a FIG with more keys
    // than were noted is never kept).
    if (Keyed(kind)) {
        uint32_t *stamps = g_dbKeyStamps[kKeyKinds.of[kind]];
        const uint32_t stamp = KindGeneration(kind) + 1;
        const unsigned count = g_dbFigKeyCount; // not reread after each store
        for (unsigned i = 0; i < count; ++i) stamps[g_dbFigKeys[i]] = stamp;
    }
}

// A FIG of an extension whose repeats may be skipped (kRepeatFree0/1),
// with the database and its fast paths on: a repeat of a FIG applied while
// the records stood as they stand now would change nothing, and is skipped.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool SkipOrDecode(FigDecoder decoder, const uint8_t *data, uint8_t type, uint8_t len, uint8_t extension,
                         uint8_t arg) {
    const unsigned kind = KindOf(type, extension);
    const FigWords words = ReadFigWords(data, len);
    const uint64_t form = SeenForm(kind, len);
    const uint64_t hash = SeenHash(words, form);
    const uint64_t tag = KindGeneration(kind) | form;
    const SeenFig *kept = &FirstSlot(hash);
    if (!SameFig(*kept, tag, words)) {
        kept = &SecondSlot(hash);
        if (!SameFig(*kept, tag, words)) {
            DecodeAndKeep(decoder, data, kind, len, arg, hash, words);
            return false;
        }
    }
    if (type == 0 && extension == kFecExtension) TraceFIG0_14Repeat(FigView{data, len}, kept->lines);
    return true;
}

// The decoder of a type 0 or type 1 FIG (null: none, the FIG is ignored),
// its extension and its argument: the P/D flag for type 0, the character
// set (upper nibble) for type 1.
struct FigRoute {
    FigDecoder decoder;
    uint8_t extension;
    uint8_t arg;
};

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline FigRoute RouteFIG(const uint8_t *data, uint8_t type) {
    if (type == 0) return FigRoute{kFig0Decoders[data[0] & 0x1F], static_cast<uint8_t>(data[0] & 0x1F),
                                   static_cast<uint8_t>((data[0] >> 5) & 0x01)};
    if (type == 1) return FigRoute{kFig1Decoders[data[0] & 0x07], static_cast<uint8_t>(data[0] & 0x07),
                                   static_cast<uint8_t>(data[0] & 0xF0)};
    return FigRoute{nullptr, 0, 0};
}

inline bool RepeatFree(uint8_t type, uint8_t extension) {
    return (((type == 0 ? kRepeatFree0 : kRepeatFree1) >> extension) & 1) != 0;
}

inline FigDecoder DecoderOf(const uint8_t *data, uint8_t type) {
    if (type == 0) return kFig0Decoders[data[0] & 0x1F];
    if (type == 1) return kFig1Decoders[data[0] & 0x07];
    return nullptr;
}

// A FIG that has a decoder, with a database: decoded, or skipped when its
// extension allows and the fast paths are on.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void DispatchDecoded(const uint8_t *data, uint8_t type, uint8_t len) {
    if (g_dbWritten) NoteWrites(kAnyWriter);
    const FigRoute route = RouteFIG(data, type);
    // A FIG header gives at most 31 bytes; a longer FIG handed to ParseFIG
    // is decoded every time (its words would not hold all its bytes).
    if (!RepeatFree(type, route.extension) || !DbFastPathsOn() || len > kMaxFigLen) {
        route.decoder(FigView{data, len}, route.arg);
        if (g_dbWritten) NoteDecoderWrites(KindOf(type, route.extension));
        return;
    }
    SkipOrDecode(route.decoder, data, type, len, route.extension, route.arg);
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void NotifyObserver(const uint8_t *data, uint8_t type, uint8_t len) {
    const FigRoute route = RouteFIG(data, type);
    if (dispatchObserver) dispatchObserver(type, route.extension, route.arg, data, len);
}

// ParseFIG's body, and the walk's while an observer is set or no database
// exists.
inline void DispatchFIG(const uint8_t *data, uint8_t type, uint8_t len) {
    // A type 0 or 1 FIG of length 0 has no type field to split: dropped.
    if (len == 0 || !DecoderOf(data, type)) return;
    if (dispatchObserver) NotifyObserver(data, type, len);
    // Without a database nothing is decoded; the decoders take every record
    // as present.
    if (!DataBaseReady()) return;
    DispatchDecoded(data, type, len);
}

// The FIB data field is bytes 0-29; the CRC follows. The walk calls
// each(data, type, len) for every FIG. A length that runs past byte 29 is
// clipped to the bytes that lie in the data field, so no decoder reads the
// CRC or past the FIB.
template <typename Each>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void WalkFIB(const uint8_t *fib, Each each) {
    // An 8-bit position: a length byte can move it at most to 28 + 32.
    for (uint8_t i = 0; i < kLastDataByte && fib[i] != kEndMarker;) {
        const uint8_t header = fib[i];
        const uint8_t len = header & 0x1F;
        const uint8_t room = static_cast<uint8_t>(kLastDataByte - i);
        each(fib + i + 1, static_cast<uint8_t>(header >> 5), len < room ? len : room);
        i = static_cast<uint8_t>(i + len + 1);
    }
}

} // namespace

void SetFigDispatchObserver(FigDispatchObserver observer) { dispatchObserver = observer; }

uint64_t RepeatTableMisses() { return repeatTableMisses; }

uint32_t RepeatGenerationOf(uint8_t type, uint8_t extension) {
    const unsigned kind = KindOf(type, extension);
    return kind < kKinds ? KindGeneration(kind) : 0;
}

void RepeatGenerationsStartAt(uint32_t generation) {
    for (uint32_t &kindGeneration : kindGenerations) kindGeneration = generation;
    generationBound = generation;
}

void ParseFIG(const uint8_t *data, uint8_t type, uint8_t len) { DispatchFIG(data, type, len); }

void ParseFIB(const uint8_t *fib) {
    // The common cases, decided once per FIB (no decoder sets an observer,
    // ends the database or flips the fast paths): a database and no
    // observer, with the fast paths on or, in the differential tests, off.
    if (DataBaseReady() && !dispatchObserver) {
        if (DbFastPathsOn()) {
            // Writes made outside the dispatch may concern every kind.
            if (g_dbWritten) NoteWrites(kAnyWriter);
            const FibWords words = ReadFibWords(fib);
            SeenFib &seen = FibSlot(words);
            if (seen.count && SameFib(seen, words) && GenerationSum(seen.kinds, seen.count) == seen.generations)
                return;
            // Whether every FIG is skipped, and their kinds, to keep the FIB.
            struct {
                uint8_t kinds[kFibKinds];
                unsigned count = 0;
                bool keep = true;
            } walked;
            WalkFIB(fib, [&walked](const uint8_t *data, uint8_t type, uint8_t len) {
                if (len == 0) return;
                const FigRoute route = RouteFIG(data, type);
                if (!route.decoder) return;
                if (RepeatFree(type, route.extension)) {
                    const bool skipped = SkipOrDecode(route.decoder, data, type, len, route.extension, route.arg);
                    if (!skipped || (type == 0 && route.extension == kFecExtension) || walked.count == kFibKinds) {
                        walked.keep = false;
                        return;
                    }
                    walked.kinds[walked.count++] = static_cast<uint8_t>(KindOf(type, route.extension));
                } else {
                    walked.keep = false;
                    route.decoder(FigView{data, len}, route.arg);
                    if (g_dbWritten) NoteWrites(KindOf(type, route.extension));
                }
            });
            if (walked.keep && walked.count) {
                std::memcpy(seen.w, words.w, sizeof seen.w);
                std::memcpy(seen.kinds, walked.kinds, walked.count);
                seen.count = static_cast<uint8_t>(walked.count);
                seen.generations = GenerationSum(seen.kinds, seen.count);
            }
        } else {
            WalkFIB(fib, [](const uint8_t *data, uint8_t type, uint8_t len) {
                if (len == 0) return;
                const FigRoute route = RouteFIG(data, type);
                if (route.decoder) route.decoder(FigView{data, len}, route.arg);
            });
        }
        return;
    }
    WalkFIB(fib, [](const uint8_t *data, uint8_t type, uint8_t len) { DispatchFIG(data, type, len); });
}
