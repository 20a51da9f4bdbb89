// Shared by the load, fault and bad-input tests: the scale and seed knobs,
// silencing of the trace and of standard output, a watchdog that turns a
// hang into a failure, copies of a finished MCI, and the field-by-field
// comparison of a run's MCI with the MCI of a quiet run over the whole
// recording.
#pragma once

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "demodsim.h"
#include "enscan.h"
#include "platform/platform.h"
#include "support/mini_json.h"
#include "support/run_helpers.h"

namespace stress {

// ---- knobs ----

// ENSCAN_STRESS_SCALE multiplies every count (default 1, the CI size).
inline unsigned Scale() {
    const char *text = std::getenv("ENSCAN_STRESS_SCALE");
    // An unset variable and an empty one both mean the default scale of 1.
    if (!text || !*text) return 1;
    // strtol reads the leading digits and gives 0 when there are none, so "3x" scales by 3 while
    // "abc", "0" and "-2" all end up as 1. The result is therefore at least 1 and no count is
    // multiplied down to nothing.
    long value = std::strtol(text, nullptr, 10);
    return value < 1 ? 1u : static_cast<unsigned>(value);
}

// ENSCAN_STRESS_SEED replaces the built-in seed of every generator, so a
// failure seen with one seed can be replayed.
inline uint32_t Seed(uint32_t builtIn) {
    const char *text = std::getenv("ENSCAN_STRESS_SEED");
    if (!text || !*text) return builtIn;
    // Base 0 takes the notation from the prefix: "16" and "0x10" both give 16, while "010" is
    // octal and gives 8. Text without a number gives seed 0, not the built-in seed.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

// One line of figures, marked so that it stands out in the test log.
inline void Figures(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer line to 1023 characters and still terminates it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("[ figures  ] %s\n", text);
    // Flushed at once because an abort, such as the watchdog's, need not write out buffered
    // output.
    std::fflush(stdout);
}

// The steady clock is not moved by changes to the system time, so the result cannot jump or turn
// negative.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- quiet surroundings ----

// Discards the library's debug trace while it lives (thousands of runs
// would otherwise flood the log).
class QuietTrace {
public:
    QuietTrace() {
        // Objects may nest: the count goes from 0 to 1 for the outermost one, which installs the
        // hooks, and an inner one raises it to 2 and returns.
        if (Depth()++ > 0) return; // an outer one is already in place
        // The empty callback takes the trace text and drops it; with the echo switched off as
        // well, neither route fills the log.
        PlatformSetDebugCapture([](const char *, void *) {}, nullptr);
        PlatformSetDebugEcho(false);
    }
    ~QuietTrace() {
        // Going from 2 to 1 leaves the silence in place for the outer object; going from 1 to 0
        // ends it. What is put back is no capture and echo on, not a state saved by the
        // constructor, so a capture set before the outermost object is not restored.
        if (--Depth() > 0) return;
        PlatformSetDebugCapture(nullptr, nullptr);
        PlatformSetDebugEcho(true);
    }
    QuietTrace(const QuietTrace &) = delete;
    QuietTrace &operator=(const QuietTrace &) = delete;

private:
    static int &Depth() {
        // A static local of an inline member function is one object for the whole program, so test
        // files that include this header share the same depth.
        static int depth = 0; // the tests' own thread only
        return depth;
    }
};

// Points standard output at the null device while it lives: the label
// decoders print a line for every label they find or miss. Assertions
// are collected meanwhile and reported after it ends.
class SilentStdout {
public:
    SilentStdout() {
        // Text still in the buffer belongs to the time before the silence; without this flush it
        // would follow the descriptor to the null device and be lost.
        std::fflush(stdout);
#if defined(_WIN32)
        // The duplicate keeps the original target open while the descriptor of stdout points
        // elsewhere, and is the way back for Restore().
        saved_ = _dup(_fileno(stdout));
        int null = _open("NUL", _O_WRONLY);
        if (null >= 0) {
            _dup2(null, _fileno(stdout));
            _close(null);
        }
#else
        // As in the Windows branch, the duplicate holds the original target. The redirection
        // happens at descriptor level, so printf calls inside the library are caught too.
        saved_ = dup(fileno(stdout));
        int null = open("/dev/null", O_WRONLY);
        // If the null device cannot be opened, output simply stays visible; saved_ is still set
        // and Restore() works the same way.
        if (null >= 0) {
            dup2(null, fileno(stdout));
            // After dup2 the descriptor of stdout refers to the null device by itself, so the
            // extra one can be closed.
            close(null);
        }
#endif
    }
    ~SilentStdout() { Restore(); }
    void Restore() {
        // A negative value means that output has already been restored or that duplicating failed.
        // This lets a test call Restore() early, to print its figures, and leave the later call by
        // the destructor without effect.
        if (saved_ < 0) return;
        // Flushed while the descriptor still points at the null device; otherwise the buffered
        // decoder lines would appear in the log after the switch back.
        std::fflush(stdout);
#if defined(_WIN32)
        _dup2(saved_, _fileno(stdout));
        _close(saved_);
#else
        dup2(saved_, fileno(stdout));
        close(saved_);
#endif
        // Marks the descriptor as given up, so a second call does not close a number that may by
        // then belong to another file.
        saved_ = -1;
    }
    SilentStdout(const SilentStdout &) = delete;
    SilentStdout &operator=(const SilentStdout &) = delete;

private:
    int saved_ = -1;
};

// Problems found while standard output is silenced; the test reports them
// afterwards. Keeps the first few texts and counts all.
class Problems {
public:
    void Add(const std::string &text) {
        std::lock_guard<std::mutex> guard(mutex_);
        // From the 26th problem on, the text is dropped but the count below still rises.
        if (texts_.size() < kKept) texts_.push_back(text);
        ++count_;
    }
    void Add(const std::vector<std::string> &texts) {
        // The lock is taken once per text inside the other Add(). Taking it here as well would
        // lock a non-recursive mutex twice in one thread. Texts from several threads may therefore
        // interleave.
        for (const std::string &t : texts) Add(t);
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex_);
        return count_;
    }
    std::string Report() {
        std::lock_guard<std::mutex> guard(mutex_);
        // Reads count_ directly, since Count() would try to lock the mutex already held here.
        std::string all = std::to_string(count_) + " problem(s)";
        for (const std::string &t : texts_) all += "\n  " + t;
        // The dots show that texts were dropped: with 30 problems the report gives the number 30,
        // the first 25 texts and then this line.
        if (count_ > texts_.size()) all += "\n  ...";
        return all;
    }

private:
    static constexpr size_t kKept = 25;
    std::mutex mutex_;
    std::vector<std::string> texts_;
    size_t count_ = 0;
};

// Turns a hang into a failure: if Kick() is not called for limitSeconds,
// the last step named is printed and the process aborts. Every wait of a
// stress test is bounded this way, including the library's own unbounded
// waits for its worker.
class Watchdog {
public:
    // The clock starts with construction, so the first Kick() is also due within the limit.
    explicit Watchdog(int limitSeconds) : limit_(limitSeconds), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            // done_ is read by the watching thread under the same mutex, so it has to be set under
            // it. The braces release the lock before the join below, as Watch() needs the mutex to
            // wake up and leave.
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        // Destroying a std::thread that is still joinable ends the process, and Watch() must not
        // outlive the members it uses.
        thread_.join();
    }
    void Kick(const char *step) {
        std::lock_guard<std::mutex> guard(mutex_);
        // The pointer is stored, not the text, so step has to stay valid until the next Kick() or
        // the end of the watchdog; a string literal does.
        step_ = step;
        last_ = std::chrono::steady_clock::now();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // Waiting releases the mutex, which lets Kick() in. The wait ends after 200 ms or on
            // the destructor's notification; an early wake-up does no harm because both conditions
            // are tested again. A hang is thus noticed at about the limit plus up to 200 ms.
            cv_.wait_for(lock, std::chrono::milliseconds(200));
            if (done_) break;
            if (std::chrono::steady_clock::now() - last_ > std::chrono::seconds(limit_)) {
                // Written to stderr because stdout may be pointing at the null device through
                // SilentStdout.
                std::fprintf(stderr, "watchdog: no progress for %d s, last step: %s\n", limit_, step_);
                std::fflush(stderr);
                // A thread stuck in a call cannot be unwound from here, so the whole process is
                // ended.
                std::abort();
            }
        }
    }
    const int limit_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    const char *step_ = "start";
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    // Has to stay the last member: members are initialised in the order of declaration, and the
    // thread starts using the mutex, the flag and the times as soon as it is constructed.
    std::thread thread_;
};

// ---- recordings ----

inline std::vector<uint8_t> ReadRecording(const char *file) {
    // Binary mode keeps Windows from translating line ends or stopping at a control character. A
    // file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(CorpusPath(file), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for the outcome of the run: ENSCAN_GetMCI polled every
// millisecond, the thread's messages dispatched meanwhile (the Windows
// timeout timer fires from them), at most maxMs.
inline int WaitForOutcome(MCI **mci, int maxMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    int rc;
    // The state is polled before the time is checked, so even a maxMs of 0 polls once. Any code
    // other than pending ends the wait, and a return of ENSCAN_MCI_PENDING tells the caller that
    // the time ran out.
    while ((rc = ENSCAN_GetMCI(mci)) == ENSCAN_MCI_PENDING && std::chrono::steady_clock::now() < end) {
        DispatchPendingMessages();
        PlatformSleep(1);
    }
    return rc;
}

// ---- a finished MCI, copied ----

struct ServiceCopy {
    ServiceNode service; // Next and the list heads cleared
    std::vector<StmAudNode> audio;
    std::vector<StmDataNode> data;
    std::vector<FIDCNode> fidc;
    std::vector<SCNode> packet;
};

// The five values that describe a sub-channel, handled as one unit so that a partly matching
// organisation counts as different.
struct SubChannelOrg {
    uint16_t StartAddr;
    uint8_t SubChForm, OptProtLevel, TableIndex;
    uint16_t SubChSize;
    bool operator==(const SubChannelOrg &o) const {
        return StartAddr == o.StartAddr && SubChForm == o.SubChForm && OptProtLevel == o.OptProtLevel &&
               TableIndex == o.TableIndex && SubChSize == o.SubChSize;
    }
    // All five at 0 stands for "no organisation stored". A start address of 0 alone does not:
    // start 0 with size 84 is a real entry.
    bool Zero() const { return *this == SubChannelOrg{}; }
};

// Works for any node type with these five fields. It is used for audio, data and packet nodes;
// FIDC nodes are left out of the organisation checks.
template <typename Node> SubChannelOrg OrgOf(const Node &n) {
    return SubChannelOrg{n.StartAddr, n.SubChForm, n.OptProtLevel, n.TableIndex, n.SubChSize};
}

template <typename Node> std::vector<Node> CopyList(const Node *first) {
    std::vector<Node> nodes;
    // The limit of 64 ends the walk even if the list is a cycle; nodes after the 64th are not
    // copied.
    for (const Node *n = first; n && nodes.size() < 64; n = n->Next) {
        nodes.push_back(*n);
        // The copied link would still point into the source list, so it is cleared; the order is
        // kept by the vector.
        nodes.back().Next = nullptr;
    }
    return nodes;
}

// A snapshot by value with the list links cleared, so it can be used after the library has been
// shut down. Besides the services it gathers what a run may attach to a different service than the
// reference did.
struct MciCopy {
    MCI root{};
    std::vector<ServiceCopy> services;
    // Organisation of each sub-channel, wherever a component carries it:
    // with shared sub-channels only the first service in list order gets
    // it, so a run with another service order gives it to another node.
    std::map<uint8_t, SubChannelOrg> subChannels;
    // Switching state of each announcement cluster. Like the organisation
    // it lands in the first service in list order that lists the cluster.
    std::map<uint8_t, AnnSwitch> clusters;
    // Range of the recording's date and time, milliseconds of the day.
    uint32_t firstMs = 0, lastMs = 0;

    const ServiceCopy *Find(uint32_t sid) const {
        // The pointer returned refers into the vector and holds as long as services is not
        // changed; null means that the service is not there.
        for (const ServiceCopy &s : services)
            if (s.service.SId == sid) return &s;
        return nullptr;
    }
};

inline MciCopy CopyMci(const MCI *mci) {
    MciCopy copy;
    // Both mci and its ServiceList must be non-null, as they are followed without a test.
    copy.root = *mci;
    copy.root.ServiceList = nullptr;
    // The walk starts at Next because the first node is a list head without a service of its own.
    // The limit of 64 also bounds a cyclic list.
    for (const ServiceNode *s = mci->ServiceList->Next; s && copy.services.size() < 64; s = s->Next) {
        ServiceCopy sc;
        sc.service = *s;
        // The link and the four list heads point into the source MCI. They are cleared here and
        // the lists themselves copied below from the original node s.
        sc.service.Next = nullptr;
        sc.service.StmAudList = nullptr;
        sc.service.StmDataList = nullptr;
        sc.service.FIDCList = nullptr;
        sc.service.SCList = nullptr;
        sc.audio = CopyList(s->StmAudList);
        sc.data = CopyList(s->StmDataList);
        sc.fidc = CopyList(s->FIDCList);
        sc.packet = CopyList(s->SCList);
        // Nodes without an organisation are passed over, so a zero record cannot overwrite a real
        // one found under another service.
        for (const auto &n : sc.audio)
            if (!OrgOf(n).Zero()) copy.subChannels[n.SubChId] = OrgOf(n);
        for (const auto &n : sc.data)
            if (!OrgOf(n).Zero()) copy.subChannels[n.SubChId] = OrgOf(n);
        for (const auto &n : sc.packet)
            if (!OrgOf(n).Zero()) copy.subChannels[n.SubChId] = OrgOf(n);
        // ClusterIds and AnnSwitches run in parallel: slot j holds the state of the cluster named
        // in slot j. The bound of 23 keeps the index in range whatever NumClusters says.
        for (int j = 0; j < s->NumClusters && j < 23; ++j)
            if (s->AnnSwitches[j].Valid) copy.clusters[s->ClusterIds[j]] = s->AnnSwitches[j];
        copy.services.push_back(sc);
    }
    return copy;
}

inline uint32_t MsOfDay(long long h, long long m, long long s, long long ms) {
    // For example 13:45:30.250 gives 825 minutes, then 49530 seconds, then 49530250 ms. The last
    // millisecond of a day is 86399999, which fits in 32 bits.
    return static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 1000 + ms);
}

// A run over the whole recording with nothing else going on: the exported
// functions and the simulated driver at its default fast pace, with a
// count of every FIB of the recording. Done once per recording and kept.
inline const MciCopy *QuietReference(const char *file) {
    static std::mutex mutex;
    // Adding to a std::map does not move its other elements, so the pointers handed out earlier
    // stay valid while further recordings are added.
    static std::map<std::string, MciCopy> kept;
    // Held for the whole run and not just for the lookup: a second caller waits, then finds the
    // finished copy, instead of driving the same library and simulator at the same time.
    std::lock_guard<std::mutex> guard(mutex);
    auto it = kept.find(file);
    if (it != kept.end()) return &it->second;

    QuietTrace quiet;
    SilentStdout silent;
    // This one is not kicked below, so its 120 s cover the entire function, including the wait of
    // at most 60 s.
    Watchdog watchdog(120);
    // Ends whatever an earlier test may have left running, so that configuring and opening start
    // from a stopped driver and library.
    DEMODSIM_Stop();
    DEMODSIM_Close();
    ENSCAN_StopFICParse();
    ENSCAN_DeInitialize();
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    if (DEMODSIM_Configure(&config) != DEMODSIM_OK) return nullptr;
    if (DEMODSIM_Open(CorpusPath(file).c_str()) != DEMODSIM_OK) return nullptr;
    DemodSimStats stats;
    DEMODSIM_GetStats(&stats);
    // Asking for as many FIBs as the recording holds makes the reference complete, which the
    // comparison relies on when it calls something "not in the recording".
    uint16_t count = static_cast<uint16_t>(stats.fibsInRecording);
    uint16_t timeout = 60000;
    if (ENSCAN_Initialize() != 1) return nullptr;
    ENSCAN_SetFICParseCnt(&count);
    ENSCAN_SetFICParseTOut(&timeout);
    const MciCopy *result = nullptr;
    // The parse is started before the driver, so that it is already running when the first FIBs
    // are delivered; the requested count needs them all.
    if (ENSCAN_StartFICParse() == 1 && DEMODSIM_Start() == DEMODSIM_OK) {
        MCI *mci = nullptr;
        if (WaitForOutcome(&mci, 60000) == ENSCAN_MCI_COMPLETE && mci) {
            // Copied before the shutdown calls below, as the MCI belongs to the library.
            MciCopy copy = CopyMci(mci);
            std::string description = file;
            // The description lies next to the recording under the same name: "a.bin" leads to
            // "a.json". A name without a dot just gets the ending added.
            description = description.substr(0, description.find_last_of('.')) + ".json";
            mini_json::Value json = mini_json::ParseFile(CorpusPath(description.c_str()));
            const mini_json::Value &first = json["date_time"]["first"];
            const mini_json::Value &last = json["date_time"]["last"];
            copy.firstMs = MsOfDay(first["hours"].Int(), first["minutes"].Int(), first["seconds"].Int(),
                                   first["milliseconds"].Int());
            copy.lastMs = MsOfDay(last["hours"].Int(), last["minutes"].Int(), last["seconds"].Int(),
                                  last["milliseconds"].Int());
            // result points at the element inside the map, not at the local copy. Failed runs are
            // not entered, so the next call for that recording tries again.
            result = &(kept[file] = copy);
        }
    }
    // Reached after a failed start or a timed-out wait too; result is then still null.
    DEMODSIM_Stop();
    DEMODSIM_Close();
    ENSCAN_StopFICParse();
    ENSCAN_DeInitialize();
    return result;
}

// ---- comparison with the reference ----

// Collects the differences between a run's MCI and the reference. A field
// that the run has not received yet reads 0 (its record is zero-filled);
// anything the run did store must equal the reference.
class Comparison {
public:
    // Just a reference is kept, so the MciCopy must outlive this object.
    explicit Comparison(const MciCopy &ref) : ref_(ref) {}

    std::vector<std::string> Compare(const MCI *run) {
        // Starting from an empty list lets one object compare several runs in turn.
        diffs_.clear();
        if (!run) {
            diffs_.push_back("the MCI handed out is null");
            return diffs_;
        }
        CompareRoot(*run);
        std::set<uint32_t> seen;
        size_t n = 0;
        // A null ServiceList counts as no services yet. The walk goes over the run's services and
        // not the reference's, so a service still missing from the run is no difference.
        for (const ServiceNode *s = run->ServiceList ? run->ServiceList->Next : nullptr; s; s = s->Next) {
            // The 65th node is reported and ends the walk, so a cyclic list gives a finding
            // instead of a hang.
            if (++n > 64) {
                Diff("service list", "longer than 64 services (a cycle?)");
                break;
            }
            // A duplicate is reported and still compared, as its contents may be wrong as well.
            if (!seen.insert(s->SId).second) Diff(Sid(s->SId), "listed twice");
            const ServiceCopy *ref = ref_.Find(s->SId);
            if (!ref) {
                Diff(Sid(s->SId), "is not in the recording");
                continue;
            }
            CompareService(*s, *ref);
        }
        return diffs_;
    }

private:
    static std::string Sid(uint32_t sid) {
        char text[32];
        std::snprintf(text, sizeof text, "service %X", sid);
        return text;
    }
    void Diff(const std::string &where, const std::string &what) { diffs_.push_back(where + ": " + what); }

    template <typename A, typename B> void Eq(const std::string &where, const char *field, A run, B ref) {
        // Both sides are widened to long long, so fields of different width or signedness are
        // compared by value and printed as numbers.
        if (static_cast<long long>(run) != static_cast<long long>(ref))
            Diff(where, std::string(field) + " is " + std::to_string(static_cast<long long>(run)) +
                            ", the recording has " + std::to_string(static_cast<long long>(ref)));
    }
    // 0 (not received yet) or the reference's value.
    template <typename A, typename B> void ZeroOrEq(const std::string &where, const char *field, A run, B ref) {
        if (run != 0) Eq(where, field, run, ref);
    }
    void Bytes(const std::string &where, const char *field, const void *run, const void *ref, size_t n) {
        if (std::memcmp(run, ref, n) != 0) Diff(where, std::string(field) + " differs");
    }
    static bool AllZero(const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i]) return false;
        return true;
    }
    void ZeroBytes(const std::string &where, const char *field, const void *p, size_t n) {
        // Used where the valid flag is off: the field must then still be zero, since data without
        // its flag means a record was half written.
        if (!AllZero(p, n)) Diff(where, std::string(field) + " is set but not valid");
    }

    void CompareRoot(const MCI &run) {
        const MCI &ref = ref_.root;
        const std::string where = "ensemble";
        ZeroOrEq(where, "EId", run.EId, ref.EId);
        // The valid flag guards its group. While it is 0 the fields are not compared with the
        // reference; once it is set, the flag and the fields must match exactly, with no allowance
        // for 0. The other groups with a flag work the same way.
        if (run.EnsLabelValid) {
            Eq(where, "EnsLabelValid", run.EnsLabelValid, ref.EnsLabelValid);
            Bytes(where, "EnsLabel", run.EnsLabel, ref.EnsLabel, 16);
            Eq(where, "EnsLabelCharFlags", run.EnsLabelCharFlags, ref.EnsLabelCharFlags);
            Eq(where, "EnsLabelCharset", run.EnsLabelCharset, ref.EnsLabelCharset);
        } else {
            ZeroBytes(where, "EnsLabel", run.EnsLabel, 16);
        }
        Eq(where, "Reserved13", run.Reserved13, 0);
        if (run.CountryValid) {
            Eq(where, "CountryValid", run.CountryValid, ref.CountryValid);
            Eq(where, "CountryPD", run.CountryPD, ref.CountryPD);
            Eq(where, "ExtFlag", run.ExtFlag, ref.ExtFlag);
            Eq(where, "LTOUnique", run.LTOUnique, ref.LTOUnique);
            Eq(where, "EnsLTO", run.EnsLTO, ref.EnsLTO);
            Eq(where, "EnsECC", run.EnsECC, ref.EnsECC);
            Eq(where, "InterTableId", run.InterTableId, ref.InterTableId);
            Bytes(where, "Regions", run.Regions, ref.Regions, sizeof run.Regions);
        }
        if (run.DateTimeValid) {
            Eq(where, "DateTimeValid", run.DateTimeValid, ref.DateTimeValid);
            // The date has to match exactly, whereas the time below may lie anywhere in the range,
            // so the check fits a recording that stays within one day.
            Eq(where, "MJD", run.MJD, ref.MJD);
            Eq(where, "LSI", run.LSI, ref.LSI);
            Eq(where, "ConfInd", run.ConfInd, ref.ConfInd);
            Eq(where, "UTCFlag", run.UTCFlag, ref.UTCFlag);
            // The time advances with the recording: any time it carries.
            const uint32_t ms = MsOfDay(run.Hours, run.Minutes, run.Seconds, run.Milliseconds);
            // Both ends are allowed. With a range of 1000 to 5000 ms, 1000 and 5000 pass and 5001
            // is reported.
            if (ms < ref_.firstMs || ms > ref_.lastMs)
                Diff(where, "time of day " + std::to_string(ms) + " ms lies outside the recording's " +
                                std::to_string(ref_.firstMs) + "-" + std::to_string(ref_.lastMs));
        } else {
            Eq(where, "MJD", run.MJD, 0);
            Eq(where, "Hours", run.Hours, 0);
            Eq(where, "Minutes", run.Minutes, 0);
        }
    }

    template <typename Node> void CompareLabel(const std::string &where, const Node &run, const Node &ref) {
        if (!run.LabelValid) {
            // Without the flag there may be no label bytes either; the character flags and the
            // character set are not looked at in this case.
            ZeroBytes(where, "Label", run.Label, 16);
            return;
        }
        Eq(where, "LabelValid", run.LabelValid, ref.LabelValid);
        Bytes(where, "Label", run.Label, ref.Label, 16);
        Eq(where, "LabelCharFlags", run.LabelCharFlags, ref.LabelCharFlags);
        Eq(where, "LabelCharset", run.LabelCharset, ref.LabelCharset);
    }

    template <typename Node> void CompareUserApps(const std::string &where, const Node &run, const Node &ref) {
        // No applications means that none have been received yet. Any other number must be the
        // full number of the reference, so a partly filled list is a difference.
        if (run.NumUserApps == 0) return;
        Eq(where, "NumUserApps", run.NumUserApps, ref.NumUserApps);
        // The second bound keeps the index below 6 even when the run's count is wrong, which the
        // line above has by then reported.
        for (int i = 0; i < run.NumUserApps && i < 6; ++i) {
            const std::string app = where + " user application " + std::to_string(i);
            Eq(app, "UAType", run.UserApps[i].UAType, ref.UserApps[i].UAType);
            // Compared before the data, so a wrong length is reported by itself. The bytes are
            // compared over the run's length, and a length above 23 is not used for reading.
            Eq(app, "UADataLen", run.UserApps[i].UADataLen, ref.UserApps[i].UADataLen);
            if (run.UserApps[i].UADataLen <= 23)
                Bytes(app, "UAData", run.UserApps[i].UAData, ref.UserApps[i].UAData, run.UserApps[i].UADataLen);
        }
    }

    template <typename Node> void CompareOrg(const std::string &where, const Node &run) {
        // The lookup goes by sub-channel number over the whole reference and not to the matching
        // node, because with a shared sub-channel another service's node may carry the
        // organisation in this run.
        const SubChannelOrg org = OrgOf(run);
        // Nothing stored is accepted: it may not have arrived, or a different node sharing the
        // sub-channel may hold it.
        if (org.Zero()) return;
        auto it = ref_.subChannels.find(run.SubChId);
        if (it == ref_.subChannels.end())
            Diff(where, "organised, but the recording organises no sub-channel " + std::to_string(run.SubChId));
        else if (!(org == it->second))
            Diff(where, "sub-channel organisation differs from the recording's for sub-channel " +
                            std::to_string(run.SubChId));
    }

    // Finds the reference node with the same identity as the run's node, key being the function
    // that picks the identifying number. Matching by number and not by position allows for lists
    // built in another order. Null means that there is no such node.
    template <typename Node, typename Key>
    const Node *FindNode(const std::vector<Node> &nodes, Key key, const Node &like) {
        for (const Node &n : nodes)
            if (key(n) == key(like)) return &n;
        return nullptr;
    }

    void CompareService(const ServiceNode &run, const ServiceCopy &refCopy) {
        const ServiceNode &ref = refCopy.service;
        const std::string where = Sid(run.SId);
        // These two have no valid flag and no allowance for 0: they must be right as soon as the
        // service is in the list.
        Eq(where, "PDFlag", run.PDFlag, ref.PDFlag);
        Eq(where, "NumSCs", run.NumSCs, ref.NumSCs);
        CompareLabel(where, run, ref);
        if (run.ProgNumValid) {
            Eq(where, "ProgNumValid", run.ProgNumValid, ref.ProgNumValid);
            Eq(where, "PNSId", run.PNSId, ref.PNSId);
            Eq(where, "PNum", run.PNum, ref.PNum);
            Eq(where, "ContinuationFlag", run.ContinuationFlag, ref.ContinuationFlag);
            Eq(where, "UpdateFlag", run.UpdateFlag, ref.UpdateFlag);
            Eq(where, "NewSId", run.NewSId, ref.NewSId);
            Eq(where, "NewPNum", run.NewPNum, ref.NewPNum);
            Bytes(where, "ProgNumRaw", run.ProgNumRaw, ref.ProgNumRaw, sizeof run.ProgNumRaw);
        }
        // Independent of the programme number above: each group arrives on its own, so one may be
        // valid while the other is not.
        if (run.ProgTypeValid) {
            Eq(where, "ProgTypeValid", run.ProgTypeValid, ref.ProgTypeValid);
            Eq(where, "PTySId", run.PTySId, ref.PTySId);
            Eq(where, "SDFlag", run.SDFlag, ref.SDFlag);
            Eq(where, "PTyPSFlag", run.PTyPSFlag, ref.PTyPSFlag);
            Eq(where, "LFlag", run.LFlag, ref.LFlag);
            Eq(where, "CCFlag", run.CCFlag, ref.CCFlag);
            Eq(where, "Language", run.Language, ref.Language);
            Eq(where, "IntCode", run.IntCode, ref.IntCode);
            Eq(where, "CompCode", run.CompCode, ref.CompCode);
            Eq(where, "ProgTypeFigHeader", run.ProgTypeFigHeader, ref.ProgTypeFigHeader);
            // The entry's own 4 to 6 bytes; the record's later bytes carry
            // what earlier, longer entries of other services left there.
            Bytes(where, "ProgTypeRaw", run.ProgTypeRaw, ref.ProgTypeRaw, 4u + run.LFlag + run.CCFlag);
        }
        if (run.AnnSupportValid) {
            Eq(where, "AnnSupportValid", run.AnnSupportValid, ref.AnnSupportValid);
            Eq(where, "ASuSId", run.ASuSId, ref.ASuSId);
            Eq(where, "ASuFlags", run.ASuFlags, ref.ASuFlags);
            Eq(where, "NumClusters", run.NumClusters, ref.NumClusters);
            Eq(where, "AnnSupportFigHeader", run.AnnSupportFigHeader, ref.AnnSupportFigHeader);
            // The count doubles as a length for the two comparisons below, so a value beyond the
            // 23 slots is kept from being used; the Eq above compares it with the reference.
            if (run.NumClusters <= 23) {
                Bytes(where, "ClusterIds", run.ClusterIds, ref.ClusterIds, run.NumClusters);
                // Five bytes come with the entry besides one per cluster, so 3 clusters compare 8
                // bytes. What lies behind them is not looked at.
                Bytes(where, "AnnSupportRaw", run.AnnSupportRaw, ref.AnnSupportRaw, run.NumClusters + 5u);
            }
        }
        // Goes over all 23 slots and not just NumClusters, because a valid entry beyond the count
        // is itself an error to be found.
        for (int j = 0; j < 23; ++j) {
            const AnnSwitch &a = run.AnnSwitches[j];
            if (!a.Valid) continue;
            const uint8_t cluster = run.ClusterIds[j];
            const std::string slot = where + " switching of cluster " + std::to_string(cluster);
            if (j >= run.NumClusters) {
                Diff(slot, "stored in a slot beyond NumClusters");
                continue;
            }
            // Looked up by cluster number across all services, since the switching state may sit
            // at another service in the reference than in this run.
            auto it = ref_.clusters.find(cluster);
            if (it == ref_.clusters.end()) {
                Diff(slot, "stored, but the recording switches no such cluster");
                continue;
            }
            const AnnSwitch &b = it->second;
            Eq(slot, "ASwFlags", a.ASwFlags, b.ASwFlags);
            Eq(slot, "NewFlag", a.NewFlag, b.NewFlag);
            Eq(slot, "RegionFlag", a.RegionFlag, b.RegionFlag);
            Eq(slot, "SubChId", a.SubChId, b.SubChId);
            Eq(slot, "RegionId", a.RegionId, b.RegionId);
        }

        // Holds the numbers seen in the list being walked and is cleared before each of the next
        // three. Without that, an audio sub-channel 5 and a packet component 5 would wrongly count
        // as a duplicate.
        std::set<long> keys;
        for (const StmAudNode *n = run.StmAudList; n; n = n->Next) {
            const std::string c = where + " audio sub-channel " + std::to_string(n->SubChId);
            if (!keys.insert(n->SubChId).second) Diff(c, "listed twice");
            const StmAudNode *r = FindNode(refCopy.audio, [](const StmAudNode &x) { return x.SubChId; }, *n);
            if (!r) {
                Diff(c, "is not in the recording");
                continue;
            }
            // The type and the two flags must be right once the node exists. SCIdS and Language
            // may still be 0, as they can be filled in later.
            Eq(c, "ASCTy", n->ASCTy, r->ASCTy);
            Eq(c, "PSFlag", n->PSFlag, r->PSFlag);
            Eq(c, "CAFlag", n->CAFlag, r->CAFlag);
            ZeroOrEq(c, "SCIdS", n->SCIdS, r->SCIdS);
            ZeroOrEq(c, "Language", n->Language, r->Language);
            CompareLabel(c, *n, *r);
            CompareOrg(c, *n);
            CompareUserApps(c, *n, *r);
        }
        // Data sub-channels are checked in the same way as audio ones, with DSCTy in place of
        // ASCTy.
        keys.clear();
        for (const StmDataNode *n = run.StmDataList; n; n = n->Next) {
            const std::string c = where + " data sub-channel " + std::to_string(n->SubChId);
            if (!keys.insert(n->SubChId).second) Diff(c, "listed twice");
            const StmDataNode *r = FindNode(refCopy.data, [](const StmDataNode &x) { return x.SubChId; }, *n);
            if (!r) {
                Diff(c, "is not in the recording");
                continue;
            }
            Eq(c, "DSCTy", n->DSCTy, r->DSCTy);
            Eq(c, "PSFlag", n->PSFlag, r->PSFlag);
            Eq(c, "CAFlag", n->CAFlag, r->CAFlag);
            ZeroOrEq(c, "SCIdS", n->SCIdS, r->SCIdS);
            ZeroOrEq(c, "Language", n->Language, r->Language);
            CompareLabel(c, *n, *r);
            CompareOrg(c, *n);
            CompareUserApps(c, *n, *r);
        }
        keys.clear();
        for (const FIDCNode *n = run.FIDCList; n; n = n->Next) {
            const std::string c = where + " FIDC " + std::to_string(n->FIDCId);
            if (!keys.insert(n->FIDCId).second) Diff(c, "listed twice");
            const FIDCNode *r = FindNode(refCopy.fidc, [](const FIDCNode &x) { return x.FIDCId; }, *n);
            if (!r) {
                Diff(c, "is not in the recording");
                continue;
            }
            Eq(c, "DSCTy", n->DSCTy, r->DSCTy);
            Eq(c, "PSFlag", n->PSFlag, r->PSFlag);
            Eq(c, "CAFlag", n->CAFlag, r->CAFlag);
            ZeroOrEq(c, "SCIdS", n->SCIdS, r->SCIdS);
            ZeroOrEq(c, "Language", n->Language, r->Language);
            // No organisation check follows the label here, unlike in the other three lists: an
            // FIDC component is identified by its FIDCId and not by a sub-channel.
            CompareLabel(c, *n, *r);
            CompareUserApps(c, *n, *r);
        }
        keys.clear();
        for (const SCNode *n = run.SCList; n; n = n->Next) {
            const std::string c = where + " packet component " + std::to_string(n->SCId);
            if (!keys.insert(n->SCId).second) Diff(c, "listed twice");
            // Packet components are identified by SCId. Their SubChId cannot serve as the key,
            // since it may still be 0 here.
            const SCNode *r = FindNode(refCopy.packet, [](const SCNode &x) { return x.SCId; }, *n);
            if (!r) {
                Diff(c, "is not in the recording");
                continue;
            }
            Eq(c, "PSFlag", n->PSFlag, r->PSFlag);
            Eq(c, "CAFlag", n->CAFlag, r->CAFlag);
            ZeroOrEq(c, "SCIdS", n->SCIdS, r->SCIdS);
            ZeroOrEq(c, "Language", n->Language, r->Language);
            // FIG 0/3 fills these together; before it all are 0.
            if (n->SubChId || n->PacketAddr || n->DSCTy || n->SCCAFlag || n->SCCA || n->DGFlag) {
                // One non-zero value among the six shows that the group was stored, and then all
                // six must match, including those that read 0.
                Eq(c, "SubChId", n->SubChId, r->SubChId);
                Eq(c, "PacketAddr", n->PacketAddr, r->PacketAddr);
                Eq(c, "DSCTy", n->DSCTy, r->DSCTy);
                Eq(c, "SCCAFlag", n->SCCAFlag, r->SCCAFlag);
                Eq(c, "SCCA", n->SCCA, r->SCCA);
                Eq(c, "DGFlag", n->DGFlag, r->DGFlag);
            }
            // Kept out of the group above, so it may still be 0 after the other six have been
            // filled in.
            ZeroOrEq(c, "FECScheme", n->FECScheme, r->FECScheme);
            CompareLabel(c, *n, *r);
            CompareOrg(c, *n);
            CompareUserApps(c, *n, *r);
        }
    }

    const MciCopy &ref_;
    std::vector<std::string> diffs_;
};

// Counts what a run's MCI holds, for the figures.
struct Holdings {
    size_t services = 0, components = 0, labels = 0;
};

inline Holdings Count(const MCI *mci) {
    Holdings h;
    // A missing MCI or list gives all zeros, so the figures can be printed for a run that yielded
    // nothing.
    if (!mci || !mci->ServiceList) return h;
    // The flag itself is added, which counts one label for a flag of 1. A labelled ensemble with
    // two labelled services, each with one unlabelled component, gives 2 services, 2 components
    // and 3 labels.
    h.labels += mci->EnsLabelValid;
    for (const ServiceNode *s = mci->ServiceList->Next; s && h.services < 64; s = s->Next) {
        ++h.services;
        h.labels += s->LabelValid;
        // The comma joins both additions into a single loop body, so every node counts as a
        // component, and as a label just when its flag is set.
        for (const StmAudNode *n = s->StmAudList; n; n = n->Next) ++h.components, h.labels += n->LabelValid;
        for (const StmDataNode *n = s->StmDataList; n; n = n->Next) ++h.components, h.labels += n->LabelValid;
        for (const FIDCNode *n = s->FIDCList; n; n = n->Next) ++h.components, h.labels += n->LabelValid;
        for (const SCNode *n = s->SCList; n; n = n->Next) ++h.components, h.labels += n->LabelValid;
    }
    return h;
}

inline Holdings Count(const MciCopy &copy) {
    Holdings h;
    // Counts by the same rules as the version above, so the figures of a run can be set against
    // those of the reference. The copy's limit of 64 nodes per component list applies here.
    h.labels += copy.root.EnsLabelValid;
    for (const ServiceCopy &s : copy.services) {
        ++h.services;
        h.labels += s.service.LabelValid;
        h.components += s.audio.size() + s.data.size() + s.fidc.size() + s.packet.size();
        for (const auto &n : s.audio) h.labels += n.LabelValid;
        for (const auto &n : s.data) h.labels += n.LabelValid;
        for (const auto &n : s.fidc) h.labels += n.LabelValid;
        for (const auto &n : s.packet) h.labels += n.LabelValid;
    }
    return h;
}

} // namespace stress
