// A driver thread delivers as fast as it can while the application thread
// goes through the exported functions in a random order, thousands of
// times. Meant for the thread sanitizer (no data race) and the address
// sanitizer (no crash, no leak); in every build: no hang (a watchdog bounds
// every step), every result code within its set, and every MCI handed out
// holds only what the recording carries, field by field against a quiet
// run over the whole recording.
//
// The driver plays the recording as one endless byte stream: mostly whole
// FIBs, sometimes odd sizes that lose the FIB alignment (every later
// 32-byte step of the run then straddles two FIBs and fails its CRC, which
// is the point: nothing wrong may be stored). In between it sends what the
// library must drop: wrong kinds, blocks larger than the ring, zero bytes.
// Those carry FIBs of a foreign service and ensemble with good CRCs, so
// that a dropped delivery that slipped into the ring shows up in the MCI.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/driver_binding.h"
#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "database/db_alloc.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "demodsim.h"
#include "enscan.h"
#include "stress/stress_support.h"

namespace {

constexpr uint32_t kFib = 32;

// Two FIBs of a service and an ensemble that no recording carries: FIG 0/0
// with EId BAD0 and FIG 0/2 creating service BAD1 (one audio component in
// sub-channel 63), then FIG 1/1 labelling it.
std::vector<uint8_t> ForeignFibs() {
    static const uint8_t first[] = {0x05, 0x00, 0xBA, 0xD0, 0x00, 0x00,       // FIG 0/0
                                    0x06, 0x02, 0xBA, 0xD1, 0x01, 0x00, 0xFE, // FIG 0/2
                                    0xFF};
    static const uint8_t second[] = {0x35, 0x01, 0xBA, 0xD1, // FIG 1/1, then its label
                                     'F', 'O', 'R', 'E', 'I', 'G', 'N', ' ', 'S', 'E', 'R', 'V', 'I', 'C', 'E', ' ',
                                     0xFF, 0x00, // character flags
                                     0xFF};
    std::vector<uint8_t> out(2 * kFib, 0x00);
    std::memcpy(out.data(), first, sizeof first);
    std::memcpy(out.data() + kFib, second, sizeof second);
    FIBStoreCrc(out.data());
    FIBStoreCrc(out.data() + kFib);
    return out;
}

// The recording's bytes looped, and a block of foreign FIBs repeated.
struct Material {
    std::vector<uint8_t> stream;  // the recording, followed by its first 4 KiB again
    size_t length = 0;            // the recording's own length
    std::vector<uint8_t> foreign; // foreign FIBs, more than the ring holds
};

Material MakeMaterial(const char *file) {
    Material m;
    m.stream = stress::ReadRecording(file);
    m.length = m.stream.size();
    m.stream.insert(m.stream.end(), m.stream.begin(), m.stream.begin() + 4096);
    const std::vector<uint8_t> two = ForeignFibs();
    while (m.foreign.size() < 40000) m.foreign.insert(m.foreign.end(), two.begin(), two.end());
    return m;
}

// The delivery thread. The cursor walks the recording as one stream;
// only deliveries that the library takes advance it, so what reaches the
// ring is always a contiguous piece of the looped recording.
class Driver {
public:
    enum Class { kWholeFibs, kOddSize, kRealign, kWrongKind, kOversize, kZeroBytes, kClasses };
    static constexpr const char *kNames[kClasses] = {"whole FIBs", "odd size", "realign", "wrong kind",
                                                     "oversize", "zero bytes"};

    Driver(const Material &m, uint32_t seed) : m_(m), rng_(seed) {}

    void Start() { thread_ = std::thread([this] { Run(); }); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    unsigned long Count(int c) const { return counts_[c].load(); }
    unsigned long long Bytes() const { return bytes_.load(); }

private:
    void Deliver(const uint8_t *data, uint32_t count, uint32_t kind) {
        // Through the simulated driver's own callback slot, or straight in.
        if (rng_() & 1)
            DEMODSIM_Deliver(data, count, kind);
        else
            FICDataCallback(data, count, kind);
    }

    uint32_t FicKind() {
        const uint32_t low = 1 + rng_() % 4;
        return (rng_() % 4 == 0) ? low | (rng_() & ~7u) : low;
    }

    void FromStream(uint32_t n) {
        if (n > 4096) n = 4096;
        Deliver(m_.stream.data() + cursor_, n, FicKind());
        cursor_ = (cursor_ + n) % m_.length;
        bytes_ += n;
    }

    void Run() {
        static const uint32_t wrongKinds[] = {0, 5, 6, 7};
        while (!stop_.load()) {
            const unsigned r = rng_() % 100;
            Class c;
            if (r < 70) {
                c = kWholeFibs;
                FromStream(kFib * (1 + rng_() % 6));
            } else if (r < 74) {
                c = kOddSize;
                FromStream(1 + rng_() % 95);
            } else if (r < 80) {
                // Back on a FIB boundary of the recording.
                c = kRealign;
                const uint32_t off = static_cast<uint32_t>(cursor_ % kFib);
                FromStream(off ? kFib - off : kFib);
            } else if (r < 88) {
                c = kWrongKind;
                const uint32_t kind = wrongKinds[rng_() % 4] | (rng_() % 2 ? (rng_() & ~7u) : 0u);
                Deliver(m_.foreign.data(), kFib * (1 + rng_() % 6), kind);
            } else if (r < 94) {
                c = kOversize;
                const uint32_t n = kFICRingCapacity + (rng_() % 4 ? kFib * (1 + rng_() % 8) : 1 + rng_() % 200);
                Deliver(m_.foreign.data(), n, FicKind());
            } else {
                c = kZeroBytes;
                Deliver(rng_() % 2 ? nullptr : m_.foreign.data(), 0, FicKind());
            }
            ++counts_[c];
        }
    }

    const Material &m_;
    std::mt19937 rng_;
    size_t cursor_ = 0;
    std::atomic<bool> stop_{false};
    std::array<std::atomic<unsigned long>, kClasses> counts_{};
    std::atomic<unsigned long long> bytes_{0};
    std::thread thread_;
};

class LifecycleStress : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        DEMODSIM_Stop();
        DEMODSIM_Close();
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
        liveAtStart_ = DbLiveAllocations();
    }
    void TearDown() override {
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
        EXPECT_EQ(DbLiveAllocations(), liveAtStart_) << "records leaked";
    }
    stress::QuietTrace quiet_;
    long liveAtStart_ = 0;
};

enum Op { kInitialize, kDeInitialize, kSetCount, kSetTimeout, kStart, kGetMCI, kWait, kStop, kOps };
const char *const kOpNames[kOps] = {"ENSCAN_Initialize", "ENSCAN_DeInitialize", "ENSCAN_SetFICParseCnt",
                                    "ENSCAN_SetFICParseTOut", "ENSCAN_StartFICParse", "ENSCAN_GetMCI",
                                    "waiting for the outcome", "ENSCAN_StopFICParse"};

} // namespace

// Every 32-byte window of the looped recording, at every byte offset, that
// passes the FIB CRC is one of the recording's own FIBs. The stress test
// relies on it: a run that lost the FIB alignment then stores nothing.
TEST(LifecycleStressPremise, OnlyTheRecordingsOwnFibsPassTheCrc) {
    for (const char *file : {"basic.fic", "data.fic", "announce.fic"}) {
        std::vector<uint8_t> bytes = stress::ReadRecording(file);
        ASSERT_GT(bytes.size(), 0u) << file;
        ASSERT_EQ(bytes.size() % kFib, 0u) << file;
        const size_t n = bytes.size();
        bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + kFib);
        size_t aligned = 0, misaligned = 0;
        for (size_t off = 0; off < n; ++off) {
            uint32_t history = 0;
            CheckFIBCrc(bytes.data() + off, &history);
            if (history & 1) (off % kFib == 0 ? aligned : misaligned)++;
        }
        EXPECT_EQ(aligned, n / kFib) << file << ": every FIB of the recording is good";
        EXPECT_EQ(misaligned, 0u) << file << ": a window off the FIB boundaries passes the CRC";
    }
}

TEST_P(LifecycleStress, RandomLifeCyclesAgainstAFastDriver) {
    const char *file = GetParam();
    const stress::MciCopy *reference = stress::QuietReference(file);
    ASSERT_NE(reference, nullptr) << "the quiet run over " << file << " completes";
    const stress::Holdings refHoldings = stress::Count(*reference);
    ASSERT_GT(refHoldings.services, 0u);

    const Material material = MakeMaterial(file);
    ASSERT_GT(material.length, 0u);
    const unsigned scale = stress::Scale();
    const unsigned operations = 1000 * scale;
    uint32_t seed = stress::Seed(0xC0FFEE00u);
    for (const char *p = file; *p; ++p) seed = seed * 31 + static_cast<uint8_t>(*p);
    std::mt19937 rng(seed);
    std::discrete_distribution<int> pick({6, 3, 6, 3, 12, 10, 10, 8});

    stress::Problems problems;
    stress::Comparison comparison(*reference);
    std::array<unsigned long, kOps> opCount{};
    std::array<double, kOps> opSeconds{};
    unsigned long started = 0, completed = 0, timedOut = 0, compared = 0, withoutServices = 0;
    stress::Holdings most;
    bool initialised = false;
    const auto begin = std::chrono::steady_clock::now();
    {
        stress::SilentStdout silent;
        stress::Watchdog watchdog(120);
        Driver driver(material, seed ^ 0xA5A5A5A5u);
        driver.Start();

        for (unsigned i = 0; i < operations; ++i) {
            const Op op = static_cast<Op>(pick(rng));
            ++opCount[op];
            watchdog.Kick(kOpNames[op]);
            const auto opStart = std::chrono::steady_clock::now();
            auto expectOne = [&](int rc) {
                if (rc != 1) problems.Add(std::string(kOpNames[op]) + " answered " + std::to_string(rc));
            };
            switch (op) {
            case kInitialize: {
                const bool was = initialised;
                expectOne(ENSCAN_Initialize());
                initialised = true;
                if (!was && ParseStatus.load() != kParseIdle) problems.Add("a fresh initialise left a status");
                break;
            }
            case kDeInitialize:
                expectOne(ENSCAN_DeInitialize());
                initialised = false;
                if (DataBase.Mci || FICRing || ParseThread) problems.Add("de-initialise left records or a worker");
                break;
            case kSetCount: {
                const unsigned r = rng() % 20;
                uint16_t count = r == 0   ? 0
                                 : r == 1 ? 60000
                                 : r < 4  ? 480
                                 : r < 12 ? static_cast<uint16_t>(1 + rng() % 30)
                                          : static_cast<uint16_t>(31 + rng() % 450);
                expectOne(ENSCAN_SetFICParseCnt(&count));
                break;
            }
            case kSetTimeout: {
                uint16_t timeout = static_cast<uint16_t>(20 + rng() % 480);
                expectOne(ENSCAN_SetFICParseTOut(&timeout));
                break;
            }
            case kStart: {
                const int rc = ENSCAN_StartFICParse();
                if (rc != (initialised ? 1 : 0))
                    problems.Add("ENSCAN_StartFICParse answered " + std::to_string(rc) +
                                 (initialised ? " when initialised" : " when not initialised"));
                started += rc == 1;
                break;
            }
            case kGetMCI:
            case kWait: {
                MCI *mci = reinterpret_cast<MCI *>(1);
                // Mostly short waits (a run that kept the FIB alignment
                // completes within milliseconds), now and then long enough
                // for a timeout to fire.
                const unsigned r = rng() % 20;
                const int ms = static_cast<int>(r < 14 ? rng() % 20 : r < 19 ? 20 + rng() % 80 : 100 + rng() % 400);
                const int rc = op == kWait ? stress::WaitForOutcome(&mci, ms) : ENSCAN_GetMCI(&mci);
                if (rc == ENSCAN_MCI_COMPLETE) {
                    ++completed;
                    if (mci != DataBase.Mci) problems.Add("GetMCI 1 handed out another record than the root");
                    if (!mci) break; // de-initialised after the run: nothing to hand out
                    std::vector<std::string> diffs = comparison.Compare(mci);
                    problems.Add(diffs);
                    ++compared;
                    const stress::Holdings h = stress::Count(mci);
                    if (h.services == 0) ++withoutServices;
                    if (h.services + h.components + h.labels > most.services + most.components + most.labels)
                        most = h;
                } else if (rc == ENSCAN_MCI_PENDING || rc == ENSCAN_MCI_TIMEOUT) {
                    timedOut += rc == ENSCAN_MCI_TIMEOUT;
                    if (mci != nullptr) problems.Add("GetMCI " + std::to_string(rc) + " handed out a record");
                } else {
                    problems.Add("GetMCI answered " + std::to_string(rc));
                }
                break;
            }
            case kStop:
                expectOne(ENSCAN_StopFICParse());
                if (ParseThread || ParseEnabled.load() != 0) problems.Add("stop left a worker or buffering on");
                if (initialised && DataBase.ServiceListHead->Next) problems.Add("stop left services");
                break;
            default:
                break;
            }
            opSeconds[op] += stress::SecondsSince(opStart);
        }
        watchdog.Kick("ending");
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
        watchdog.Kick("joining the driver thread");
        driver.Stop();

        silent.Restore();
        const double seconds = stress::SecondsSince(begin);
        stress::Figures("stress %s: %u operations in %.1f s, seed 0x%08X, scale %u", file, operations, seconds,
                        seed, scale);
        std::string ops;
        for (int o = 0; o < kOps; ++o) {
            char text[96];
            std::snprintf(text, sizeof text, "%s%s %lu (%.1f s)", o ? ", " : "", kOpNames[o], opCount[o],
                          opSeconds[o]);
            ops += text;
        }
        stress::Figures("  %s", ops.c_str());
        stress::Figures("  runs started %lu; GetMCI answered 1 %lu times (%lu MCIs compared, %lu of them without "
                        "services: emptied by a stop, or a count reached before FIG 0/2), 3 %lu times",
                        started, completed, compared, withoutServices, timedOut);
        stress::Figures("  richest MCI: %u services, %u components, %u labels (whole recording: %u, %u, %u)",
                        static_cast<unsigned>(most.services), static_cast<unsigned>(most.components),
                        static_cast<unsigned>(most.labels), static_cast<unsigned>(refHoldings.services),
                        static_cast<unsigned>(refHoldings.components), static_cast<unsigned>(refHoldings.labels));
        std::string classes;
        unsigned long deliveries = 0;
        for (int c = 0; c < Driver::kClasses; ++c) {
            classes += std::string(c ? ", " : "") + Driver::kNames[c] + " " + std::to_string(driver.Count(c));
            deliveries += driver.Count(c);
        }
        stress::Figures("  %lu deliveries (%s), %.1f MB of recording", deliveries, classes.c_str(),
                        static_cast<double>(driver.Bytes()) / 1e6);
    }

    EXPECT_EQ(problems.Count(), 0u) << problems.Report();
    EXPECT_GT(compared - withoutServices, 0u) << "no run completed with services to compare";
    EXPECT_EQ(DbLiveAllocations(), liveAtStart_);
    EXPECT_EQ(ParseThread, nullptr);
    EXPECT_EQ(TimerId.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, LifecycleStress, ::testing::Values("basic.fic", "data.fic", "announce.fic"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });
