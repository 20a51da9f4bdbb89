// Every FIG header (types 0 to 7, lengths 0 to 31) at every position 0 to
// 29 of a FIB, byte 0 of the data field of types 0 and 1 taken through all
// 256 values (so every extension, flag and character set is met), the
// other bytes random, through ParseFIB and every decoder into a live
// database.
//
// What each FIB proves:
// - no read outside the FIB: the FIB is the whole of a 32-byte heap block
//   under the address sanitizer, and ends where an inaccessible page
//   begins in every other build;
// - no read outside a FIG's own data field: the dispatch observer sees
//   exactly the FIGs a model walk expects, each with its length clipped to
//   the data field, and every dispatched FIG is decoded once more from a
//   copy of exactly its bytes that ends at an inaccessible page;
// - no write outside a record: the records are heap blocks (address
//   sanitizer), and reserved bytes inside them stay 0;
// - the lists stay intact: every allocation of the database is reachable
//   from the service list, keys are unique, and every field holds a value
//   of its width.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <random>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "database/db_alloc.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "enscan.h"
#include "stress/stress_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define ES_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ES_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// A few bytes that end exactly where an inaccessible page begins: a read
// past them faults in every build.
class GuardedArea {
public:
    GuardedArea() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_) VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
        if (base_) mprotect(base_ + page_, page_, PROT_NONE);
#endif
    }
    ~GuardedArea() {
#if defined(_WIN32)
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) munmap(base_, 2 * page_);
#endif
    }
    GuardedArea(const GuardedArea &) = delete;
    GuardedArea &operator=(const GuardedArea &) = delete;

    bool Ok() const { return base_ != nullptr; }
    // n bytes whose last one is the last accessible byte.
    uint8_t *Last(size_t n) { return base_ + page_ - n; }

private:
    size_t page_ = 0;
    uint8_t *base_ = nullptr;
};

// What the test is working on, printed if a read outside the FIB or a FIG
// ends the process (the inaccessible page turns such a read into a fault).
char g_working[96] = "setting up";

extern "C" void ReportFault(int sig) {
    std::fputs("framing: fault while decoding ", stderr);
    std::fputs(g_working, stderr);
    std::fputs("\n", stderr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

struct Dispatch {
    uint8_t type, extension, arg;
    const uint8_t *data;
    uint8_t len;
    bool operator==(const Dispatch &o) const {
        return type == o.type && extension == o.extension && arg == o.arg && data == o.data && len == o.len;
    }
};

std::vector<Dispatch> g_observed;

void Observe(uint8_t type, uint8_t extension, uint8_t arg, const uint8_t *data, uint8_t len) {
    g_observed.push_back(Dispatch{type, extension, arg, data, len});
}

bool HasDecoder(uint8_t type, uint8_t extension) {
    static const std::set<int> fig0 = {0, 1, 2, 3, 5, 8, 9, 10, 13, 14, 16, 17, 18, 19, 31};
    static const std::set<int> fig1 = {0, 1, 4, 5};
    return type == 0 ? fig0.count(extension) != 0 : type == 1 && fig1.count(extension) != 0;
}

// The FIGs that a walk over bytes 0-29 hands to a decoder: headers from
// position 0 on, not at 29 or later, up to the end marker; a length that
// runs past byte 29 clipped to the bytes left in the data field; a type 0
// or 1 FIG of length 0 has no type field and reaches no decoder.
std::vector<Dispatch> ModelWalk(const uint8_t *fib) {
    std::vector<Dispatch> expected;
    for (unsigned i = 0; i < 29 && fib[i] != 0xFF;) {
        const uint8_t header = fib[i];
        const uint8_t type = header >> 5;
        const unsigned len = header & 0x1F;
        const unsigned clipped = len < 29 - i ? len : 29 - i;
        if ((type == 0 || type == 1) && clipped > 0) {
            const uint8_t b = fib[i + 1];
            const uint8_t extension = type == 0 ? (b & 0x1F) : (b & 0x07);
            const uint8_t arg = type == 0 ? ((b >> 5) & 1) : (b & 0xF0);
            if (HasDecoder(type, extension))
                expected.push_back(Dispatch{type, extension, arg, fib + i + 1, static_cast<uint8_t>(clipped)});
        }
        i += len + 1;
    }
    return expected;
}

std::string Describe(const Dispatch &d, const uint8_t *fib) {
    char text[96];
    std::snprintf(text, sizeof text, "FIG %u/%u arg %u at byte %d len %u", d.type, d.extension, d.arg,
                  static_cast<int>(d.data - fib) - 1, d.len);
    return text;
}

class FramingExhaustive : public ::testing::Test {
protected:
    void SetUp() override {
        ENSCAN_DeInitialize();
        liveAtStart_ = DbLiveAllocations();
        ASSERT_TRUE(FIC_Init());
        ASSERT_TRUE(ResetDataBase());
        liveWithEmptyDatabase_ = DbLiveAllocations();
        SetFigDispatchObserver(Observe);
    }
    void TearDown() override {
        SetFigDispatchObserver(nullptr);
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
        EXPECT_EQ(DbLiveAllocations(), liveAtStart_) << "records leaked";
    }

    // The database after a batch of FIBs: every allocation reachable from
    // the service list, keys unique, values within their widths, reserved
    // bytes 0.
    void CheckDatabase(stress::Problems &problems, const std::string &batch) {
        const MCI *mci = DataBase.Mci;
        auto fail = [&](const std::string &what) { problems.Add(batch + ": " + what); };
        if (mci->ServiceList != DataBase.ServiceListHead) fail("root no longer points to the list head");
        if (mci->EnsLabelValid > 1 || mci->CountryValid > 1 || mci->DateTimeValid > 1) fail("root flag not 0/1");
        if (mci->Reserved13 || mci->Reserved17 || mci->Reserved37) fail("root reserved byte written");
        for (uint8_t b : mci->Reserved1D) if (b) fail("root reserved byte written");
        for (uint8_t b : mci->Reserved2A) if (b) fail("root reserved byte written");
        if (mci->MJD >= (1u << 17) || mci->Hours >= 32 || mci->Minutes >= 64 || mci->Seconds >= 64 ||
            mci->Milliseconds >= 1024 || mci->EnsLTO >= 64)
            fail("root field wider than its DAB field");
        for (const RegionLTO &r : mci->Regions)
            if (r.Valid > 1 || r.NumServices > 3 || r.LTO >= 64) fail("region record out of range");

        const long live = DbLiveAllocations() - liveWithEmptyDatabase_;
        long reachable = 0;
        std::set<uint32_t> sids;
        for (const ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
            if (++reachable > live) {
                fail("more services than allocations: the list has a cycle");
                return;
            }
            if (!sids.insert(s->SId).second) fail("SId listed twice");
            if (s->PDFlag > 1 || (s->PDFlag == 0 && s->SId > 0xFFFF)) fail("PDFlag or SId width");
            if (s->NumSCs > 15) fail("NumSCs wider than 4 bits");
            if (s->LabelValid > 1 || s->ProgNumValid > 1 || s->ProgTypeValid > 1 || s->AnnSupportValid > 1)
                fail("service flag not 0/1");
            if (s->Reserved001[0] || s->Reserved001[1] || s->Reserved001[2] || s->Reserved01D ||
                s->Reserved01F || s->Reserved035 || s->Reserved05D)
                fail("service reserved byte written");
            if (s->NumClusters > 23) fail("NumClusters beyond its slots");
            if (s->IntCode >= 32) fail("IntCode wider than 5 bits");
            for (const AnnSwitch &a : s->AnnSwitches)
                if (a.Valid > 1 || a.Reserved1 || a.SubChId >= 64 || a.RegionId >= 64 || a.NewFlag > 1 ||
                    a.RegionFlag > 1)
                    fail("announcement slot out of range");

            long nodes = 0;
            std::set<unsigned> keys;
            for (const StmAudNode *n = s->StmAudList; n && nodes <= 15; n = n->Next, ++nodes) {
                if (!keys.insert(n->SubChId).second) fail("audio SubChId listed twice");
                if (n->SubChId >= 64 || n->ASCTy >= 64 || n->PSFlag > 1 || n->CAFlag > 1 || n->SCIdS >= 16)
                    fail("audio node field out of range");
                CheckStreamNode(*n, fail);
            }
            keys.clear();
            for (const StmDataNode *n = s->StmDataList; n && nodes <= 15; n = n->Next, ++nodes) {
                if (!keys.insert(n->SubChId).second) fail("data SubChId listed twice");
                if (n->SubChId >= 64 || n->DSCTy >= 64 || n->PSFlag > 1 || n->CAFlag > 1 || n->SCIdS >= 16)
                    fail("data node field out of range");
                CheckStreamNode(*n, fail);
            }
            keys.clear();
            for (const FIDCNode *n = s->FIDCList; n && nodes <= 15; n = n->Next, ++nodes) {
                if (!keys.insert(n->FIDCId).second) fail("FIDCId listed twice");
                if (n->FIDCId >= 64 || n->DSCTy >= 64 || n->PSFlag > 1 || n->CAFlag > 1 || n->SCIdS >= 16 ||
                    n->LabelValid > 1 || n->Reserved1E[0] || n->Reserved1E[1] || n->Reserved21)
                    fail("FIDC node field out of range");
                CheckUserApps(*n, fail);
            }
            keys.clear();
            for (const SCNode *n = s->SCList; n && nodes <= 15; n = n->Next, ++nodes) {
                if (!keys.insert(n->SCId).second) fail("SCId listed twice");
                if (n->SCId >= 4096 || n->SubChId >= 64 || n->DSCTy >= 64 || n->PSFlag > 1 || n->CAFlag > 1 ||
                    n->SCIdS >= 16 || n->PacketAddr >= 1024 || n->FECScheme >= 4 || n->SCCAFlag > 1 ||
                    n->DGFlag > 1 || n->LabelValid > 1 || n->Reserved19 || n->Reserved21 || n->Reserved29 ||
                    n->Reserved2F || n->Reserved35)
                    fail("packet node field out of range");
                if (n->StartAddr >= 1024 || n->SubChForm > 1 || n->OptProtLevel >= 32 || n->TableIndex >= 64 ||
                    n->SubChSize >= 1024)
                    fail("packet node sub-channel field out of range");
                CheckUserApps(*n, fail);
            }
            // Components come only from the service's first FIG 0/2 entry.
            if (nodes > s->NumSCs) fail("more components than the service signalled");
            reachable += nodes;
        }
        if (reachable != live)
            fail("allocations not reachable from the list: " + std::to_string(live - reachable));
    }

    template <typename Node, typename Fail> static void CheckStreamNode(const Node &n, Fail fail) {
        if (n.LabelValid > 1 || n.Reserved23 || n.Reserved26[0] || n.Reserved26[1] || n.Reserved29)
            fail("stream node flag or reserved byte");
        if (n.StartAddr >= 1024 || n.SubChForm > 1 || n.OptProtLevel >= 32 || n.TableIndex >= 64 ||
            n.SubChSize >= 1024)
            fail("stream node sub-channel field out of range");
        CheckUserApps(n, fail);
    }
    template <typename Node, typename Fail> static void CheckUserApps(const Node &n, Fail fail) {
        if (n.NumUserApps > 15) fail("NumUserApps wider than 4 bits");
        for (const UserApp &a : n.UserApps)
            if (a.UADataLen > 23 || a.UAType >= 2048) fail("user application out of range");
    }

    stress::QuietTrace quiet_;
    long liveAtStart_ = 0;
    long liveWithEmptyDatabase_ = 0;
};

} // namespace

TEST_F(FramingExhaustive, EveryHeaderAtEveryPositionStaysInsideTheFibAndItsFig) {
    GuardedArea fibArea, figArea;
    ASSERT_TRUE(fibArea.Ok() && figArea.Ok());
#if !defined(ES_ADDRESS_SANITIZER)
    // The address sanitizer has its own report of a fault.
    std::signal(SIGSEGV, ReportFault);
#endif
#if defined(ES_ADDRESS_SANITIZER)
    // The FIB is a heap block of exactly 32 bytes: one byte more trips it.
    std::unique_ptr<uint8_t[]> heapFib(new uint8_t[32]);
    uint8_t *const fib = heapFib.get();
    const char *where = "a 32-byte heap block";
#else
    uint8_t *const fib = fibArea.Last(32);
    const char *where = "the last 32 bytes before an inaccessible page";
#endif

    const unsigned scale = stress::Scale();
    const uint32_t seed = stress::Seed(0x5EED0F1Bu);
    std::mt19937 rng(seed);
    auto randomByte = [&] { return static_cast<uint8_t>(rng()); };

    stress::Problems problems;
    unsigned long fibs = 0, dispatched = 0;
    // Per decoder (type * 32 + extension): FIGs seen, and which clipped
    // lengths 1-29 reached it.
    std::array<unsigned long, 64> perDecoder{};
    std::array<uint32_t, 64> lengthsSeen{};
    const auto start = std::chrono::steady_clock::now();
    {
        stress::SilentStdout silent;
        for (unsigned type = 0; type < 8; ++type) {
            for (unsigned len = 0; len < 32; ++len) {
                const uint8_t header = static_cast<uint8_t>(type << 5 | len);
                for (unsigned pos = 0; pos < 30; ++pos) {
                    // Types 0 and 1 with a data byte in the walk: all 256
                    // type fields; otherwise a few random FIBs.
                    const bool everyTypeField = (type == 0 || type == 1) && len > 0 && pos < 29;
                    const unsigned variants = (everyTypeField ? 256u : 8u) * scale;
                    for (unsigned v = 0; v < variants; ++v) {
                        // Headers before pos are type 7 length 0: skipped one by one.
                        for (unsigned i = 0; i < pos; ++i) fib[i] = 0xE0;
                        fib[pos] = header;
                        for (unsigned i = pos + 1; i < 32; ++i) fib[i] = randomByte();
                        if (everyTypeField) fib[pos + 1] = static_cast<uint8_t>(v & 0xFF);

                        std::snprintf(g_working, sizeof g_working, "a FIB with header %02X at byte %u, byte0 %02X",
                                      header, pos, pos < 31 ? fib[pos + 1] : 0);
                        g_observed.clear();
                        ParseFIB(fib);
                        ++fibs;
                        const std::vector<Dispatch> observed = g_observed;
                        const std::vector<Dispatch> expected = ModelWalk(fib);

                        char context[64];
                        std::snprintf(context, sizeof context, "header %02X at %u, byte0 %02X", header, pos,
                                      pos < 31 ? fib[pos + 1] : 0);
                        for (const Dispatch &d : observed) {
                            if (d.data < fib + 1 || d.len == 0 || d.data + d.len > fib + 30)
                                problems.Add(std::string(context) + ": " + Describe(d, fib) +
                                             " reaches outside bytes 1-29");
                        }
                        if (observed != expected) {
                            std::string text = std::string(context) + ": dispatched";
                            for (const Dispatch &d : observed) text += " [" + Describe(d, fib) + "]";
                            text += ", expected";
                            for (const Dispatch &d : expected) text += " [" + Describe(d, fib) + "]";
                            problems.Add(text);
                        }

                        // Each FIG once more from a copy of exactly its
                        // bytes: a decoder that reads past its data field
                        // touches the inaccessible page.
                        for (const Dispatch &d : observed) {
                            const unsigned key = d.type * 32u + d.extension;
                            ++perDecoder[key];
                            if (d.len <= 29) lengthsSeen[key] |= 1u << d.len;
                            uint8_t *copy = figArea.Last(d.len);
                            std::memcpy(copy, d.data, d.len);
                            std::snprintf(g_working, sizeof g_working, "the copy of %s", Describe(d, fib).c_str());
                            g_observed.clear();
                            ParseFIG(copy, d.type, d.len);
                            if (g_observed.size() != 1 ||
                                !(g_observed[0] == Dispatch{d.type, d.extension, d.arg, copy, d.len}))
                                problems.Add(std::string(context) + ": the copy of " + Describe(d, fib) +
                                             " was not dispatched alike");
                        }
                        dispatched += observed.size();
                    }
                    char batch[48];
                    std::snprintf(batch, sizeof batch, "after header %02X at %u", header, pos);
                    CheckDatabase(problems, batch);
                    // A fresh database for the next batch keeps the lists short.
                    FreeDataBaseMemory(DataBase.ServiceListHead);
                    ResetDataBase();
                }
            }
        }
    }
    const double seconds = stress::SecondsSince(start);
#if !defined(ES_ADDRESS_SANITIZER)
    std::signal(SIGSEGV, SIG_DFL);
#endif

    EXPECT_EQ(problems.Count(), 0u) << problems.Report();
    // Every decoder was reached, with every clipped length from 1 to 29.
    unsigned decoders = 0;
    for (unsigned type = 0; type < 2; ++type) {
        for (unsigned ext = 0; ext < 32; ++ext) {
            if (!HasDecoder(static_cast<uint8_t>(type), static_cast<uint8_t>(ext))) continue;
            ++decoders;
            const unsigned key = type * 32 + ext;
            EXPECT_GT(perDecoder[key], 0u) << "FIG " << type << "/" << ext << " never reached";
            EXPECT_EQ(lengthsSeen[key], 0x3FFFFFFEu) << "FIG " << type << "/" << ext << " missed some lengths";
        }
    }
    EXPECT_EQ(decoders, 19u);
    stress::Figures("framing: %lu FIBs in %s, %lu FIGs dispatched and replayed, %u decoders, seed 0x%08X, "
                    "scale %u, %.2f s",
                    fibs, where, dispatched, decoders, seed, scale, seconds);
}
