// Repeated FIGs that the dispatch skips while no record has changed: the
// records, the trace and the printed lines come out as if every repeat had
// been decoded. Each sequence of FIGs is played through ParseFIG with the
// fast paths on and off.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/fast_paths.h"
#include "database/index.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "support/fig_builder.h"
#include "support/stdout_capture.h"
#include "support/trace_capture.h"

namespace {

// The type travels beside the bytes because the bytes begin at the extension header, not at the
// FIG header that carries type and length.
struct Fig {
    uint8_t type;
    Bytes bytes;
};

const Bytes kService = Fig0(2, {0x40, 0x01, 0x01, 0x00, 0x04});         // SId 0x4001, audio in sub-channel 1
const Bytes kOrgA = Fig0(1, {0x04, 0x00, 0x23});                        // sub-channel 1 at CU 0
// The upper six bits of 0x04 give sub-channel 1; its lower two bits and the next byte form the
// start address, so 0x10 gives CU 16. Nothing else differs from kOrgA.
const Bytes kOrgB = Fig0(1, {0x04, 0x10, 0x23});                        // sub-channel 1 at CU 16
const Bytes kLabel = Fig1(1, 0, U16(0x4001) + Label16("Radio") + U16(0)); // service label
// The low nibble asks for SCIdS 5, which the single-component service from kService lacks, so the
// lookup fails even with the service present.
const Bytes kCompLabelMissing = Fig1(4, 0, Bytes{0x05} + U16(0x4001) + Label16("None") + U16(0));
const Bytes kPacketMissing = Fig0(3, {0x06, 0x30, 0x3C, 0x1C, 0x01});   // SCId 0x063: no such component
const Bytes kProgType4 = Fig0(17, {0x40, 0x01, 0x00, 0x0A});            // 4 bytes: Raw 4-5 carried
const Bytes kProgType6 = Fig0(17, {0x40, 0x01, 0x30, 0x08, 0x0A, 0xE7}); // 6 bytes
const Bytes kProgType6Other = Fig0(17, {0x40, 0x02, 0x30, 0x09, 0x0B, 0xE8}); // a service not held
const Bytes kPacketService = Fig0(2, {0x40, 0x02, 0x01, 0xC1, 0x8C});  // SId 0x4002, packet component SCId 0x063
// Same bytes as kPacketMissing: whether the component is found depends on kPacketService having
// been played before.
const Bytes kPacketInSubCh7 = Fig0(3, {0x06, 0x30, 0x3C, 0x1C, 0x01}); // SCId 0x063 in sub-channel 7
// Each byte is a sub-channel in six bits and a scheme in two: 0x1D is 7 and 1, 0x1E is 7 and 2.
// Sub-channel 7 thus comes twice in one FIG.
const Bytes kFec = Fig0(14, {0x1D, 0x09, 0x1E});                       // 7: scheme 1, 2: 1 (none there), 7: 2
const Bytes kFecOther = Fig0(14, {0x1E, 0x09});                        // 7: scheme 2, 2: 1

const Bytes kOrgSubCh7 = Fig0(1, {0x1C, 0x40, 0x23});                      // sub-channel 7 at CU 64
const Bytes kOrgSubCh0 = Fig0(1, {0x00, 0x20, 0x23});                      // sub-channel 0 at CU 32
const Bytes kServiceInSubCh0 = Fig0(2, {0x40, 0x03, 0x01, 0x00, 0x00});    // SId 0x4003, audio in sub-channel 0
const Bytes kProgTypeOther4 = Fig0(17, {0x40, 0x02, 0x00, 0x0B});          // 4 bytes, SId 0x4002
const Bytes kGlobalDefSCIdS1 = Fig0(8, {0x40, 0x02, 0x01, 0x80, 0x63});     // 0x4002's SCId 0x063 is SCIdS 1
const Bytes kUserAppSCIdS1 = Fig0(13, {0x40, 0x02, 0x11, 0x00, 0x40});      // slideshow for 0x4002 SCIdS 1
const Bytes kAnnSwitch = Fig0(19, {0x01, 0x00, 0x02, 0x01});               // cluster 1: traffic, sub-channel 1
const Bytes kAnnSupport = Fig0(18, {0x40, 0x01, 0x00, 0x02, 0x01, 0x01});  // 0x4001 in cluster 1

const std::vector<std::pair<const char *, std::vector<Fig>>> kSequences = {
    {"a user application repeated after the global definition that gives its SCIdS",
     {{0, kPacketService}, {0, kUserAppSCIdS1}, {0, kUserAppSCIdS1}, {0, kGlobalDefSCIdS1}, {0, kUserAppSCIdS1},
      {0, kUserAppSCIdS1}}},
    {"a sub-channel organisation repeated after a packet-mode component moved into the sub-channel",
     {{0, kPacketService}, {0, kOrgSubCh7}, {0, kOrgSubCh7}, {0, kPacketInSubCh7}, {0, kOrgSubCh7}, {0, kOrgSubCh7}}},
    {"announcement switching repeated after the support that lists its cluster",
     {{0, kService}, {0, kAnnSwitch}, {0, kAnnSwitch}, {0, kAnnSupport}, {0, kAnnSwitch}, {0, kAnnSwitch}}},
    {"a sub-channel organisation repeated after the packet-mode component that held its sub-channel first moved "
     "away",
     {{0, kPacketService}, {0, kServiceInSubCh0}, {0, kOrgSubCh0}, {0, kOrgSubCh0}, {0, kPacketInSubCh7},
      {0, kOrgSubCh0}, {0, kOrgSubCh0}}},
    {"a sub-channel organisation of sub-channel 0 repeated after a packet-mode component came, in sub-channel 0 "
     "until its packet mode is known",
     {{0, kOrgSubCh0}, {0, kOrgSubCh0}, {0, kPacketService}, {0, kOrgSubCh0}, {0, kOrgSubCh0}}},
    {"a sub-channel organisation repeated after an audio component came into its sub-channel",
     {{0, kOrgA}, {0, kOrgSubCh7}, {0, kOrgA}, {0, kService}, {0, kOrgSubCh7}, {0, kOrgA}, {0, kOrgA}}},
    {"programme types of other services, each repeated after the other's service came",
     {{0, kProgType4}, {0, kProgTypeOther4}, {0, kService}, {0, kProgTypeOther4}, {0, kProgType4},
      {0, kPacketService}, {0, kProgType4}, {0, kProgTypeOther4}, {0, kProgTypeOther4}}},
    {"a sub-channel organisation overwritten by another and repeated",
     {{0, kService}, {0, kOrgA}, {0, kOrgA}, {0, kOrgB}, {0, kOrgA}, {0, kOrgB}, {0, kOrgB}}},
    {"a label before and after its service, repeated",
     {{1, kLabel}, {1, kLabel}, {0, kService}, {1, kLabel}, {1, kLabel}}},
    {"lines that every repeat prints again",
     {{0, kService}, {1, kCompLabelMissing}, {1, kCompLabelMissing}, {0, kPacketMissing}, {0, kPacketMissing}}},
    {"programme types whose short entries keep bytes of earlier ones",
     {{0, kService}, {0, kProgType4}, {0, kProgType4}, {0, kProgType6Other}, {0, kProgType4}, {0, kProgType6},
      {0, kProgType4}, {0, kProgType4}}},
    {"FEC schemes, each entry traced again by every repeat, found or not",
     {{0, kFec}, {0, kFec}, {0, kPacketService}, {0, kFec}, {0, kPacketInSubCh7}, {0, kFec}, {0, kFec},
      {0, kFecOther}, {0, kFec}, {0, kFecOther}, {0, kFecOther}, {0, kFec}}},
};

struct Outcome {
    std::vector<std::vector<uint8_t>> services; // each service node's bytes after each FIG
    std::string trace;
    std::string out;
    bool operator==(const Outcome &o) const { return services == o.services && trace == o.trace && out == o.out; }
};

// FIG 0/2 for services without components (SIds from 0x5000), nine to a
// FIG: played first, they put the services of a sequence behind them.
std::vector<Fig> ServicesWithoutComponents(unsigned count) {
    std::vector<Fig> figs;
    for (unsigned i = 0; i < count; i += 9) {
        Bytes entries;
        for (unsigned k = i; k < count && k < i + 9; ++k) entries = entries + U16(0x5000 + k) + Bytes{0x00};
        figs.push_back({0, Bytes{0x02} + entries}); // FIG 0/2, P/D 0
    }
    return figs;
}

Outcome Play(const std::vector<Fig> &sequence, bool fastPaths, unsigned servicesBefore = 0) {
    std::vector<Fig> figs = ServicesWithoutComponents(servicesBefore);
    figs.insert(figs.end(), sequence.begin(), sequence.end());
    DbSetFastPaths(fastPaths);
    EXPECT_TRUE(FIC_Init());
    ResetDataBase();
    Outcome outcome;
    {
        TraceCapture trace;
        StdoutCapture out;
        for (const Fig &fig : figs) {
            DispatchFig(fig.type, fig.bytes);
            std::vector<uint8_t> bytes;
            for (const ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
                ServiceNode copy = *s;
                copy.Next = nullptr;
                copy.StmAudList = nullptr;
                copy.SCList = nullptr;
                const auto *raw = reinterpret_cast<const uint8_t *>(&copy);
                bytes.insert(bytes.end(), raw, raw + sizeof copy);
                for (const StmAudNode *a = s->StmAudList; a; a = a->Next) {
                    StmAudNode node = *a;
                    node.Next = nullptr;
                    const auto *n = reinterpret_cast<const uint8_t *>(&node);
                    bytes.insert(bytes.end(), n, n + sizeof node);
                }
                for (const SCNode *p = s->SCList; p; p = p->Next) {
                    SCNode node = *p;
                    node.Next = nullptr;
                    const auto *n = reinterpret_cast<const uint8_t *>(&node);
                    bytes.insert(bytes.end(), n, n + sizeof node);
                }
            }
            outcome.services.push_back(bytes);
        }
        outcome.trace = trace.Text();
        outcome.out = out.Text();
    }
    FreeDataBaseMemory(DataBase.ServiceListHead);
    FIC_DeInit();
    DbSetFastPaths(true);
    return outcome;
}

TEST(FigRepeats, SkippedRepeatsLeaveWhatDecodingThemWould) {
    for (const auto &[name, figs] : kSequences) {
        SCOPED_TRACE(name);
        const Outcome fast = Play(figs, true);
        const Outcome slow = Play(figs, false);
        // Only the texts are printed on failure; if they look identical, the difference lies in
        // the record bytes.
        EXPECT_TRUE(fast == slow) << "trace:\n" << fast.trace << "\nvs\n" << slow.trace << "\nout:\n"
                                  << fast.out << "\nvs\n" << slow.out;
    }
}

// The same with more services than the keyed lookups hold: the lookups walk
// the lists, and the store's notes cannot tell which service holds a
// sub-channel first.
TEST(FigRepeats, SkippedRepeatsLeaveWhatDecodingThemWouldWithoutTheIndex) {
    for (const auto &[name, figs] : kSequences) {
        SCOPED_TRACE(name);
        const Outcome fast = Play(figs, true, kIndexServices + 4);
        const Outcome slow = Play(figs, false, kIndexServices + 4);
        EXPECT_TRUE(fast == slow) << "trace:\n" << fast.trace << "\nvs\n" << slow.trace;
    }
}

// The generations that key the repeat table are started near their end
// (as after four thousand million changes) while a FIG kept long before is
// still in the table; changes then carry them over the end until they
// stand where they stood when that FIG was kept. Its repeat must be
// decoded: the records have changed since.
TEST(FigRepeats, GenerationsPastTheirEndDoNotReviveKeptFigs) {
    const Bytes service2 = Fig0(2, {0x40, 0x02, 0x01, 0x00, 0x08}); // SId 0x4002, audio in sub-channel 2
    const Bytes orgC = Fig0(1, {0x08, 0x00, 0x23});                 // sub-channel 2 at CU 0
    const Bytes orgD = Fig0(1, {0x08, 0x20, 0x23});                 // sub-channel 2 at CU 32
    ASSERT_TRUE(FIC_Init());
    ResetDataBase();
    auto startOf = [](uint32_t sid) {
        for (const ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next)
            if (s->SId == sid) return static_cast<int>(s->StmAudList->StartAddr);
        return -1;
    };
    {
        TraceCapture trace;
        StdoutCapture out;
        DispatchFig(0, kService);
        DispatchFig(0, service2);
        DispatchFig(0, kOrgA);
        const uint32_t keptAt = RepeatGenerationOf(0, 1);
        DispatchFig(0, kOrgB);
        ASSERT_EQ(startOf(0x4001), 16);
        RepeatGenerationsStartAt(0xFFFFFFF0u);
        // Each of C and D changes sub-channel 2 and so moves FIG 0/1's
        // generation by one.
        for (int i = 0; i < 200 && RepeatGenerationOf(0, 1) != keptAt; ++i) DispatchFig(0, i % 2 ? orgC : orgD);
        ASSERT_EQ(RepeatGenerationOf(0, 1), keptAt);
        DispatchFig(0, kOrgA);
        EXPECT_EQ(startOf(0x4001), 0) << "a FIG kept before the generations passed their end was taken for a repeat";
        // Repeats are skipped again afterwards.
        const uint64_t misses = RepeatTableMisses();
        DispatchFig(0, kOrgA);
        EXPECT_EQ(RepeatTableMisses(), misses);
    }
    FreeDataBaseMemory(DataBase.ServiceListHead);
    FIC_DeInit();
}

// The same through whole FIBs: a FIB whose every FIG was skipped is kept
// and passed over whole while the generations of its FIGs stand. Kept
// before the generations pass their end, it must not be passed over when
// they come back to where they stood.
TEST(FigRepeats, GenerationsPastTheirEndDoNotReviveKeptFibs) {
    auto fibOf = [](const Bytes &fig) {
        std::vector<uint8_t> fib(32, 0xFF);
        fib[0] = static_cast<uint8_t>(fig.size()); // type 0
        std::copy(fig.begin(), fig.end(), fib.begin() + 1);
        return fib;
    };
    const std::vector<uint8_t> service = fibOf(kService);
    const std::vector<uint8_t> service2 = fibOf(Fig0(2, {0x40, 0x02, 0x01, 0x00, 0x08}));
    const std::vector<uint8_t> orgA = fibOf(kOrgA), orgB = fibOf(kOrgB);
    const std::vector<uint8_t> orgC = fibOf(Fig0(1, {0x08, 0x00, 0x23})), orgD = fibOf(Fig0(1, {0x08, 0x20, 0x23}));
    ASSERT_TRUE(FIC_Init());
    ResetDataBase();
    auto start = [] { return static_cast<int>(DataBase.ServiceListHead->Next->StmAudList->StartAddr); };
    {
        TraceCapture trace;
        StdoutCapture out;
        ParseFIB(service.data());
        ParseFIB(service2.data());
        ParseFIB(orgA.data());
        ParseFIB(orgA.data()); // every FIG skipped: the FIB is kept
        const uint32_t keptAt = RepeatGenerationOf(0, 1);
        const uint64_t misses = RepeatTableMisses();
        ParseFIB(orgA.data());
        EXPECT_EQ(RepeatTableMisses(), misses);
        ParseFIB(orgB.data());
        ASSERT_EQ(start(), 16);
        RepeatGenerationsStartAt(0xFFFFFFF0u);
        for (int i = 0; i < 200 && RepeatGenerationOf(0, 1) != keptAt; ++i) ParseFIB((i % 2 ? orgC : orgD).data());
        ASSERT_EQ(RepeatGenerationOf(0, 1), keptAt);
        ParseFIB(orgA.data());
        EXPECT_EQ(start(), 0) << "a FIB kept before the generations passed their end was passed over";
    }
    FreeDataBaseMemory(DataBase.ServiceListHead);
    FIC_DeInit();
}

} // namespace
