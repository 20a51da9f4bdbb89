// Decoding one FIB sequence twice, once with the database's fast paths
// (keyed lookups, skipped effect-free repeats) and once without, and
// finding the first place where the two differ: a record byte of the MCI,
// a trace line or a line on standard output.
//
// A play goes through the life cycle the exported functions drive:
// FIC_Init, then three runs (each starting from an emptied database as
// ENSCAN_StartFICParse leaves it, each ending with the services released
// as ENSCAN_StopFICParse does), the third after FIC_DeInit and FIC_Init
// again (as a new initialisation does), then FIC_DeInit. The first run
// plays the sequence from its start, the second from its middle and the
// third from its first quarter (wrapping round), so the records are built
// again in other orders after a release and a new initialisation. Every FIB
// is treated as the parse worker treats it: CRC check, and only a good
// FIB is walked and decoded.
//
// After every FIB the play takes a digest of the whole MCI (root record,
// service list head, every service and its four component lists, in list
// order, every byte but the pointers), the number of trace lines so far,
// and writes a marker line to standard output; the caller captures
// standard output around the play. At the end of each run it keeps the
// whole walk, so that a difference can be named to the record and byte.
//
// Header-only: the differential test and the fuzz target share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/db_alloc.h"
#include "database/fast_paths.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "platform/platform.h"

namespace differential {

constexpr size_t kFibBytes = 32;
constexpr size_t kFuzzPieceBytes = 30;
// A list longer than this is taken for a cycle; the walk stops there.
constexpr size_t kMaxListNodes = 100000;
// Written to standard output after every FIB.
constexpr char kFibMarker = '\x1f';

// Arbitrary bytes as FIBs, the way the FIB fuzz targets read their inputs:
// each 30-byte piece becomes a FIB data field (a short last piece padded
// with 0xFF) with its CRC recomputed; a short last piece whose first byte
// is odd gets a broken CRC, so that dropped FIBs are covered too.
inline std::vector<uint8_t> FibsFromFuzzInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> fibs;
    fibs.reserve((size / kFuzzPieceBytes + 1) * kFibBytes);
    uint8_t fib[kFibBytes];
    for (size_t at = 0; at < size; at += kFuzzPieceBytes) {
        const size_t n = size - at < kFuzzPieceBytes ? size - at : kFuzzPieceBytes;
        std::memset(fib, 0xFF, sizeof fib);
        std::memcpy(fib, data + at, n);
        FIBStoreCrc(fib);
        if (n < kFuzzPieceBytes && (fib[0] & 1)) fib[31] ^= 0x5A;
        fibs.insert(fibs.end(), fib, fib + kFibBytes);
    }
    return fibs;
}

// ---- the walk of the MCI ----

// Receives the walk: record bytes with their pointers cleared, and names
// for the records (only the full walk keeps them).
// A walk without names keeps only a digest of the bytes (the one taken
// after every FIB); a named walk keeps the bytes too.
class WalkBytes {
public:
    explicit WalkBytes(bool named) : named_(named) {}
    void Add(const void *bytes, size_t size) {
        const uint8_t *b = static_cast<const uint8_t *>(bytes);
        if (named_) bytes_.insert(bytes_.end(), b, b + size);
        // FNV-1a over 8-byte words: cheap enough for a digest after every FIB.
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, b + i, 8);
            hash_ = (hash_ ^ word) * 0x100000001b3ull;
            hash_ ^= hash_ >> 29;
        }
        for (; i < size; ++i) hash_ = (hash_ ^ b[i]) * 0x100000001b3ull;
        hash_ ^= size; // where one record ends
    }
    uint64_t Digest() const { return hash_; }
    // Callers build the name only when Named(): the walk after every FIB
    // keeps none.
    void Name(const std::string &what) {
        if (named_) names_.push_back({bytes_.size(), what});
    }
    bool Named() const { return named_; }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }
    void Clear() {
        bytes_.clear();
        names_.clear();
        hash_ = kHashStart;
    }
    // The record holding byte offset, and the offset within it.
    std::string Where(size_t offset) const {
        size_t k = 0;
        while (k + 1 < names_.size() && names_[k + 1].start <= offset) ++k;
        if (names_.empty()) return "byte " + std::to_string(offset);
        return names_[k].what + ", byte " + std::to_string(offset - names_[k].start);
    }

private:
    struct Named_ {
        size_t start;
        std::string what;
    };
    static constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;
    bool named_;
    uint64_t hash_ = kHashStart;
    std::vector<uint8_t> bytes_;
    std::vector<Named_> names_;
};

template <typename Record, typename Clear>
void AddRecord(WalkBytes &walk, const Record &record, Clear clearPointers) {
    Record copy;
    std::memcpy(static_cast<void *>(&copy), &record, sizeof copy);
    clearPointers(copy);
    walk.Add(&copy, sizeof copy);
}

template <typename Node>
void AddList(WalkBytes &walk, const Node *first, const std::string &owner, const char *list) {
    uint32_t count = 0;
    for (const Node *n = first; n && count < kMaxListNodes; n = n->Next) {
        if (walk.Named()) walk.Name(owner + ", " + list + " node " + std::to_string(count));
        AddRecord(walk, *n, [](Node &c) { c.Next = nullptr; });
        ++count;
    }
    // The count ends the list, so that a node moved to another list shows.
    if (walk.Named()) walk.Name(owner + ", length of the " + list + " list");
    walk.Add(&count, sizeof count);
}

// The whole MCI as the library holds it now; empty when there is none.
inline void WalkMci(WalkBytes &walk) {
    walk.Clear();
    const MCI *mci = DataBase.Mci;
    if (!mci) return;
    walk.Name("root record");
    AddRecord(walk, *mci, [](MCI &c) { c.ServiceList = nullptr; });
    const uint8_t headLinked = mci->ServiceList == DataBase.ServiceListHead;
    walk.Name("root record's link to the service list head");
    walk.Add(&headLinked, 1);
    const ServiceNode *head = DataBase.ServiceListHead;
    if (!head) return;
    auto clearService = [](ServiceNode &c) {
        c.Next = nullptr;
        c.StmAudList = nullptr;
        c.StmDataList = nullptr;
        c.FIDCList = nullptr;
        c.SCList = nullptr;
    };
    walk.Name("service list head");
    AddRecord(walk, *head, clearService);
    uint32_t position = 0;
    for (const ServiceNode *s = head; s && position < kMaxListNodes; s = s->Next, ++position) {
        std::string owner;
        if (walk.Named()) {
            char text[64];
            std::snprintf(text, sizeof text, "service %u (SId %X)", static_cast<unsigned>(position),
                          static_cast<unsigned>(s->SId));
            owner = s == head ? "service list head" : text;
        }
        if (s != head) {
            walk.Name(owner);
            AddRecord(walk, *s, clearService);
        }
        AddList(walk, s->StmAudList, owner, "audio");
        AddList(walk, s->StmDataList, owner, "stream data");
        AddList(walk, s->FIDCList, owner, "FIDC");
        AddList(walk, s->SCList, owner, "packet");
    }
    walk.Name("service list length");
    walk.Add(&position, sizeof position);
}

// ---- a play ----

struct Play {
    bool initialised = false;            // FIC_Init succeeded
    std::vector<std::string> trace;      // every trace text, in order
    std::vector<size_t> traceAfterFib;   // trace.size() after each FIB of every run
    std::vector<uint64_t> digestAfterFib;
    std::vector<WalkBytes> walkAtRunEnd; // before the services are released
    std::vector<size_t> servicesAtRunEnd;
    size_t fibsPerRun = 0;
};

namespace detail {
inline void CollectTrace(const char *text, void *play) {
    static_cast<Play *>(play)->trace.emplace_back(text);
}
} // namespace detail

constexpr unsigned kRuns = 3;

// The FIB of run `run` at step k: the first run from the start, the second
// from the middle, the third from the first quarter.
inline const uint8_t *FibAt(const std::vector<uint8_t> &fibs, unsigned run, size_t k) {
    const size_t count = fibs.size() / kFibBytes;
    const size_t start = run == 0 ? 0 : run == 1 ? count / 2 : count / 4;
    return fibs.data() + ((start + k) % count) * kFibBytes;
}

// How a play goes besides its FIBs.
struct PlayOptions {
    // A FIB count over all runs after which the play ends early, with the
    // walk of that moment as the last walkAtRunEnd.
    size_t stopAfter = SIZE_MAX;
    // Not 0: in the first run, before every FIB whose number is a multiple
    // of it, the next record allocation is made to fail (the database's
    // test seam), so that records go missing and are added again later, in
    // another order. Off again at the end of the run.
    unsigned failAllocationEvery = 0;
};

// Plays the FIBs with the fast paths switched as given; the switch is back
// on afterwards. The trace goes to the play only; the caller captures
// standard output.
inline Play PlayFibs(const std::vector<uint8_t> &fibs, bool fastPaths, const PlayOptions &options = {}) {
    const size_t stopAfter = options.stopAfter;
    Play play;
    play.fibsPerRun = fibs.size() / kFibBytes;
    DbSetFastPaths(fastPaths);
    PlatformSetDebugCapture(&detail::CollectTrace, &play);
    PlatformSetDebugEcho(false);
    play.initialised = FIC_Init();
    WalkBytes walk(false);
    size_t played = 0;
    for (unsigned run = 0; run < kRuns && play.initialised && played < stopAfter; ++run) {
        if (run == 2) {
            FIC_DeInit();
            if (!FIC_Init()) break; // the same both ways: the digests then end early
        }
        FreeDataBaseMemory(DataBase.ServiceListHead);
        ResetDataBase();
        uint32_t history = 0;
        for (size_t k = 0; k < play.fibsPerRun && played < stopAfter; ++k, ++played) {
            const uint8_t *fib = FibAt(fibs, run, k);
            if (run == 0 && options.failAllocationEvery && k % options.failAllocationEvery == 0)
                DbFailAllocation(1);
            CheckFIBCrc(fib, &history);
            if (history & 1u) ParseFIB(fib);
            WalkMci(walk);
            play.digestAfterFib.push_back(walk.Digest());
            play.traceAfterFib.push_back(play.trace.size());
            std::printf("%c%zu\n", kFibMarker, played);
        }
        DbFailAllocation(0);
        play.walkAtRunEnd.emplace_back(true);
        WalkMci(play.walkAtRunEnd.back());
        size_t services = 0;
        for (const ServiceNode *s = DataBase.ServiceListHead->Next; s && services < kMaxListNodes; s = s->Next)
            ++services;
        play.servicesAtRunEnd.push_back(services);
        FreeDataBaseMemory(DataBase.ServiceListHead);
    }
    FIC_DeInit();
    std::fflush(stdout);
    PlatformSetDebugCapture(nullptr, nullptr);
    PlatformSetDebugEcho(true);
    DbSetFastPaths(true);
    return play;
}

// ---- the comparison ----

// The lines a FIB wrote to standard output: the text between the markers.
inline std::vector<std::string> OutputPerFib(const std::string &out) {
    std::vector<std::string> perFib(1);
    for (size_t at = 0; at < out.size();) {
        if (out[at] == kFibMarker && (at == 0 || out[at - 1] == '\n')) {
            at = out.find('\n', at);
            at = at == std::string::npos ? out.size() : at + 1;
            perFib.emplace_back();
            continue;
        }
        perFib.back() += out[at++];
    }
    return perFib; // the last entry: what followed the last FIB
}

inline std::string Printable(const std::string &text) {
    std::string p;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            p += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            p += hex;
        }
    }
    return p.size() > 300 ? p.substr(0, 300) + "..." : p;
}

// Where FIB number k of a play (over all runs) sits.
inline std::string FibName(const Play &play, size_t k) {
    if (play.fibsPerRun == 0) return "FIB " + std::to_string(k);
    return "run " + std::to_string(k / play.fibsPerRun + 1) + ", FIB " + std::to_string(k % play.fibsPerRun) +
           " of the run";
}

inline std::string FirstByteDifference(const WalkBytes &plain, const WalkBytes &fast) {
    const std::vector<uint8_t> &a = plain.Bytes(), &b = fast.Bytes();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    char text[64];
    if (i < a.size() && i < b.size())
        std::snprintf(text, sizeof text, " (plain 0x%02X, fast 0x%02X)", a[i], b[i]);
    else
        std::snprintf(text, sizeof text, " (the %s walk ends there)", i == a.size() ? "plain" : "fast");
    const WalkBytes &longer = i < a.size() ? plain : fast;
    return "MCI differs at " + longer.Where(i) + text;
}

// Empty when the two plays agree in every record byte after every FIB, in
// every trace line and in every line of standard output, in order;
// otherwise the first difference found. replay plays again up to a FIB
// (both ways), to name the differing record when only the digests differ.
template <typename Replay>
std::string FirstDifference(const Play &plain, const std::string &plainOut, const Play &fast,
                            const std::string &fastOut, Replay replay) {
    if (plain.initialised != fast.initialised) return "FIC_Init succeeded one way only";
    const size_t fibs = plain.digestAfterFib.size() < fast.digestAfterFib.size() ? plain.digestAfterFib.size()
                                                                                    : fast.digestAfterFib.size();
    const std::vector<std::string> plainLines = OutputPerFib(plainOut), fastLines = OutputPerFib(fastOut);
    size_t traceFrom = 0;
    for (size_t k = 0; k < fibs; ++k) {
        const std::string at = " after " + FibName(plain, k);
        // Trace lines of this FIB.
        const size_t plainEnd = plain.traceAfterFib[k], fastEnd = fast.traceAfterFib[k];
        for (size_t t = traceFrom; t < plainEnd || t < fastEnd; ++t) {
            const bool inPlain = t < plainEnd, inFast = t < fastEnd;
            if (inPlain && inFast && plain.trace[t] == fast.trace[t]) continue;
            return "trace differs" + at + ": plain " +
                   (inPlain ? "\"" + Printable(plain.trace[t]) + "\"" : std::string("(no line)")) + ", fast " +
                   (inFast ? "\"" + Printable(fast.trace[t]) + "\"" : std::string("(no line)"));
        }
        traceFrom = plainEnd;
        // Standard output of this FIB (the first entry also holds what
        // FIC_Init wrote).
        const std::string none;
        const std::string &po = k < plainLines.size() ? plainLines[k] : none;
        const std::string &fo = k < fastLines.size() ? fastLines[k] : none;
        if (po != fo)
            return "standard output differs" + at + ": plain \"" + Printable(po) + "\", fast \"" + Printable(fo) +
                   "\"";
        if (plain.digestAfterFib[k] != fast.digestAfterFib[k]) {
            const std::string where = replay(k + 1);
            return (where.empty() ? std::string("MCI digest differs") : where) + at;
        }
    }
    if (plain.digestAfterFib.size() != fast.digestAfterFib.size()) return "the plays decoded different FIB counts";
    if (plain.trace != fast.trace) return "trace differs after the last FIB";
    if (plainLines != fastLines) return "standard output differs after the last FIB";
    for (size_t r = 0; r < plain.walkAtRunEnd.size() && r < fast.walkAtRunEnd.size(); ++r) {
        const std::string d = FirstByteDifference(plain.walkAtRunEnd[r], fast.walkAtRunEnd[r]);
        if (!d.empty()) return d + " at the end of run " + std::to_string(r + 1);
    }
    return "";
}

} // namespace differential
