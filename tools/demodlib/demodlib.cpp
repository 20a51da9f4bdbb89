// The exported functions of the driver and the state they share: which
// source is open, the configuration, the player.
#include "demodlib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "autoplay_settings.h"
#include "exported_codes.h"
#include "framing/eti_frame.h"
#include "input_codes.h"
#include "iq_file_feed.h"
#include "member_list.h"
#include "player.h"
#include "radio_source.h"
#include "radio/band_channels.h"
#include "tuner_feed.h"
#include "transport/input_monitor.h"
#include "transport/net_socket.h"
#include "transport/net_stream.h"
#include "transport/recording.h"
#include "transport/recording_source.h"
#include "transport/byte_stream.h"

namespace {

// The one state behind all the exported functions. Every open begins with CloseLocked, so at most
// one of recording and live is set. radio and bytes are second, typed pointers to the object that
// live holds and must be set and reset together with it. What is read without the control lock is
// atomic or has its own mutex.
struct Driver {
    // Held for the whole of an open, the wait for the first FIC included, so another function that
    // takes it blocks until that open returns.
    std::mutex control; // serialises the control functions
    // Atomic because registration and DEMODSIM_Deliver use it without the control lock, and
    // because the player gets its address, not a copy.
    std::atomic<DemodFICCallback> callback{nullptr};
    // Mirrors config.registerResult so that registration can read it without the control lock;
    // DEMODSIM_Configure has to set both.
    std::atomic<int32_t> registerResult{1};
    DemodSimConfig config{};
    // What is open: a recording in memory (played from its start by each
    // Start), or a live source (standard input, a network source) that
    // goes on where the last Start left it.
    std::shared_ptr<const Recording> recording;
    std::shared_ptr<FibSource> live;
    std::shared_ptr<RadioSource> radio; // the live source, when it is one
    DemodRadioOptions radioOptions{};
    // In member order: leave the tuner's frequency alone, no correction, automatic gain on, manual
    // gain 0, no quick probe.
    DemodTuning tuning{0, 0, 1, 0, 0};
    std::string tunerPath; // the tuner source open, for DEMODSIM_Tune
    std::shared_ptr<ByteStream> bytes; // the live source when it is a byte input, for its loop
    // The framing of the input opened last, kept after a failed open so
    // that its account can be read.
    std::shared_ptr<InputMonitor> monitor = std::make_shared<InputMonitor>();
    std::mutex monitorMutex; // guards the pointer only: never held while waiting
    std::string openProblem; // why the last network source failed to open
    RecordingInfo info;

    // Hands out a counted reference, so a caller can go on reading its monitor after another open
    // has replaced it.
    std::shared_ptr<InputMonitor> Monitor() {
        std::lock_guard<std::mutex> lock(monitorMutex);
        return monitor;
    }
    // Gives each open a monitor of its own, so the counts of two inputs never mix; a reader of the
    // earlier input that still holds the old one keeps writing there. The allocation comes before
    // the lock to keep the locked part short.
    std::shared_ptr<InputMonitor> NewMonitor() {
        auto fresh = std::make_shared<InputMonitor>();
        std::lock_guard<std::mutex> lock(monitorMutex);
        monitor = fresh;
        return fresh;
    }
    Player player;

    // Uses the exported defaults so that an unconfigured driver and DEMODSIM_DefaultConfig agree.
    // That function must not call Sim(), which is still constructing this object.
    Driver() { DEMODSIM_DefaultConfig(&config); }
    bool IsOpen() const { return recording || live; }
};

// Never destroyed: a delivery thread still running at process exit must not
// find the recording or its own thread object gone.
Driver &Sim() {
    // A function-local static is initialised exactly once, even when the first calls come from
    // several threads.
    static Driver *driver = new Driver;
    return *driver;
}

// Rejects what playback could not follow; kind, loop, seed and registerResult pass unchecked. With
// 32-byte FIBs the largest fibsPerDelivery is 4294967295 / 32 = 134217727, which makes a delivery
// of 4294967264 bytes.
bool ValidConfig(const DemodSimConfig &config) {
    const bool knownMeter = config.metered == 0 || config.metered == 1;
    const bool knownPace = config.pace == DEMODSIM_PACE_FAST || config.pace == DEMODSIM_PACE_REALTIME ||
                           config.pace == DEMODSIM_PACE_FLOOD;
    // The byte count of a delivery must fit the callback's 32-bit count.
    const bool countFits = config.fibsPerDelivery <= UINT32_MAX / kFibSize;
    const bool rateValid = config.bitErrorRate >= 0.0 && config.bitErrorRate <= 1.0; // NaN fails too
    return knownPace && knownMeter && countFits && rateValid;
}

// Closes what is open; the caller holds the control lock.
void CloseLocked(Driver &sim) {
    // The player stops first, so no delivery is running while its source is released and its
    // counters are cleared below.
    sim.player.Stop();
    sim.recording.reset();
    sim.live.reset(); // lets its reader go
    sim.radio.reset();
    sim.tunerPath.clear();
    // The live source has up to two owners here; it is let go only when live and its typed twin
    // (radio or bytes) are both reset.
    sim.bytes.reset();
    // The monitor and openProblem are left alone on purpose: after a failed open or a close they
    // can still be read.
    sim.player.ResetCounters();
    sim.info.format = kInputFormatNone;
    sim.info.transmissionMode = 0;
    sim.info.fibsInRecording = 0;
}

// Fills the figures that DEMODSIM_GetStats reads without the control lock.
void Publish(Driver &sim, const Recording &recording) {
    sim.info.format = recording.format;
    sim.info.transmissionMode = recording.transmissionMode;
    sim.info.fibsInRecording = recording.FibCount();
}

// Makes a parsed recording the open one; after a failure nothing is open.
int Install(Driver &sim, int result, std::shared_ptr<Recording> recording) {
    // The monitor's state: 1 for a known format, -1 when nothing was recognised, 0 for other
    // failures, such as a file that could not be read, which say nothing about the format.
    const int state = result == kInputOk ? 1 : result == kInputErrorFormat ? -1 : 0;
    // Published before the result is looked at, so that a failed open can also be explained
    // through DEMODSIM_GetInputStats.
    sim.Monitor()->Publish(&recording->framing, state, true);
    if (result != kInputOk) return ExportedStatus(result);
    // Has to come before the move below, which leaves the local pointer null.
    Publish(sim, *recording);
    sim.recording = std::move(recording);
    return DEMODSIM_OK;
}

} // namespace

extern "C" {

// An application that knows nothing of the driver's controls (the SDK's sample,
// say) can still be given a recording: DEMODSIM_RECORDING names one, which
// starts playing, looped, as soon as a callback is registered. A setting
// that cannot be followed refuses the registration with one line on
// standard error, so the application fails at once instead of waiting for
// FIC data that never comes.
static constexpr int32_t kRegistrationRefused = 0;

// (The prefix keeps the driver's old name: scripts look for it.)
static void ReportAutoPlayProblem(const std::string &problem) {
    std::fprintf(stderr, "demodsim: %s\n", problem.c_str());
    std::fflush(stderr);
}

// Opens the recording the environment names. *pending is set when it is
// open and waits for the callback to start. An application that steers the
// driver itself (it opened something) is left alone.
static bool PrepareAutoPlay(bool *pending, std::string *problem) {
    *pending = false;
    {
        // The lock is confined to this block because DEMODSIM_Open takes the same mutex, which is
        // not recursive; holding it on would deadlock.
        Driver &sim = Sim();
        std::lock_guard<std::mutex> lock(sim.control);
        // True with *pending still false: registration goes on as usual and starts nothing.
        if (sim.IsOpen() || sim.player.Running()) return true;
    }
    AutoPlaySettings settings;
    // Comes before the test for an empty recording, so a misspelt DEMODSIM_ variable refuses the
    // registration even when no recording is named.
    if (!ReadAutoPlaySettings(&settings, problem)) return false;
    if (settings.recording.empty()) return true;
    // May block for as long as DEMODSIM_Open allows. For a directory, say, the reason passed on is
    // the text "is a directory".
    if (const int rc = DEMODSIM_Open(settings.recording.c_str()); rc != DEMODSIM_OK) {
        *problem = DescribeAutoPlayOpenFailure(settings.recording, DEMODSIM_ErrorText(rc));
        return false;
    }
    {
        Driver &sim = Sim();
        std::lock_guard<std::mutex> lock(sim.control);
        // Only loop and pace are overridden; bit errors, kind and the rest stay as configured.
        // DEMODSIM_Start copies the configuration, so this must happen before it.
        sim.config.loop = 1;
        sim.config.pace = settings.pace;
    }
    *pending = true;
    return true;
}

// Holds no lock itself, since the opening, starting and closing it calls each take the control
// lock. A null callback just clears the registration: it answers 1 and never looks at the
// environment. A configured result other than 1 is answered as it is, before any auto-play.
DEMODSIM_API int DEMODSIM_CALL TUNDRV_SetMWFICCallBack(DemodFICCallback callback) {
    Driver &sim = Sim();
    const int32_t result = sim.registerResult.load();
    if (result != 1 || callback == nullptr) {
        // A refusing driver keeps no callback, not even an earlier one.
        sim.callback = result == 1 ? callback : nullptr;
        return result;
    }
    bool pending = false;
    std::string problem;
    if (!PrepareAutoPlay(&pending, &problem)) {
        sim.callback = nullptr;
        ReportAutoPlayProblem(problem);
        return kRegistrationRefused;
    }
    // Stored before the start, because DEMODSIM_Start answers DEMODSIM_E_NOCALLBACK while it is
    // null.
    sim.callback = callback;
    if (pending) {
        if (const int rc = DEMODSIM_Start(); rc != DEMODSIM_OK) {
            sim.callback = nullptr;
            // Without the close, the next registration would find something open, take it for the
            // application's own and leave it unplayed.
            DEMODSIM_Close();
            ReportAutoPlayProblem(std::string("cannot start playing DEMODSIM_RECORDING: ") + DEMODSIM_ErrorText(rc));
            return kRegistrationRefused;
        }
    }
    return result;
}

// The memset also covers members without a line below, such as metered, which thereby defaults to
// 0. A null pointer is ignored.
DEMODSIM_API void DEMODSIM_CALL DEMODSIM_DefaultConfig(DemodSimConfig *config) {
    if (config == nullptr) return;
    std::memset(config, 0, sizeof *config);
    config->pace = DEMODSIM_PACE_FAST;
    config->fibsPerDelivery = 0;
    config->kind = 1;
    config->loop = 0;
    config->bitErrorRate = 0.0;
    config->seed = 1;
    config->registerResult = 1;
}

// A network source is connected (or listened on) at once, and open once
// its first FIC came.
static constexpr uint32_t kDefaultSourceTimeoutMs = 10000;

// Sets live only on success; after a failure the driver stays closed, as the caller left it, and
// only openProblem tells of the attempt. The format and mode are read from net before it is moved
// away.
static int OpenNetLocked(Driver &sim, const char *path, uint32_t timeoutMs,
                         std::shared_ptr<InputMonitor> monitor) {
    std::shared_ptr<NetStream> net;
    std::string problem;
    const int result = NetStream::Open(path, timeoutMs, &net, &problem, std::move(monitor));
    sim.openProblem = problem;
    if (result != kInputOk) return ExportedStatus(result);
    sim.info.format = net->Format();
    sim.info.transmissionMode = net->TransmissionMode();
    sim.live = std::move(net);
    return DEMODSIM_OK;
}

// An IQ recording: told by iqFormat, else by the path's suffix.
static bool IqFormatOf(const DemodRadioOptions &options, const char *path, radio::IqFormat *format) {
    // An explicit format makes any path an IQ input, "-" included: with DEMODSIM_IQ_S16,
    // "capture.bin" is read as kS16. With AUTO the same name has no known suffix, so the answer is
    // false and the path is opened as a FIC recording.
    switch (options.iqFormat) {
    case DEMODSIM_IQ_U8: *format = radio::IqFormat::kU8; return true;
    case DEMODSIM_IQ_S8: *format = radio::IqFormat::kS8; return true;
    case DEMODSIM_IQ_S16: *format = radio::IqFormat::kS16; return true;
    case DEMODSIM_IQ_F32: *format = radio::IqFormat::kF32; return true;
    default: break;
    }
    *format = radio::IqFormat::kU8; // a WAV header tells its own
    return radio::IqFormatFromSuffix(path, format) || radio::IsWavPath(path);
}

// Demodulates the samples of an IQ file or a tuner: once the receiver has
// found a DAB signal (by the deadline), the source is the driver's input.
static int InstallRadioLocked(Driver &sim, std::unique_ptr<SampleFeed> feed, uint32_t tuningHz,
                              std::chrono::steady_clock::time_point deadline, std::shared_ptr<InputMonitor> monitor) {
    radio::ReceiverOptions options;
    options.mode = sim.radioOptions.mode;
    options.tuningHz = tuningHz;
    // The source belongs to this function alone until a signal is found, so a failed wait releases
    // it and its feed on return.
    auto source = std::make_shared<RadioSource>(std::move(feed), options, std::move(monitor));
    std::string problem;
    const int status = source->WaitForSignal(deadline, &problem);
    if (status != kInputOk) {
        sim.openProblem = problem;
        return ExportedStatus(status);
    }
    sim.info.format = kInputFormatIq;
    sim.info.transmissionMode = source->TransmissionMode();
    // Copied here and moved on the next line, so both members own the same source; radio keeps the
    // type that DEMODSIM_GetRadioStats needs for its report.
    sim.radio = source;
    sim.live = std::move(source);
    return DEMODSIM_OK;
}

static int OpenIqLocked(Driver &sim, const char *path, radio::IqFormat format, uint32_t timeoutMs,
                        std::shared_ptr<InputMonitor> monitor) {
    // Taken before the file is looked at, so that work counts against the time allowed too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_ptr<ByteInput> input;
    // Stays unknown for standard input, for anything but a regular file, and when the size cannot
    // be read.
    uint64_t fileSize = radio::kUnknownSize;
    if (std::strcmp(path, "-") == 0) {
        input = StandardInput();
    } else {
        std::error_code error;
        const auto kind = std::filesystem::status(path, error);
        if (std::filesystem::is_directory(kind)) return DEMODSIM_E_DIRECTORY;
        if (std::filesystem::is_regular_file(kind)) {
            const auto size = std::filesystem::file_size(path, error);
            if (!error) fileSize = static_cast<uint64_t>(size);
        }
        input = FileInput(path);
    }
    return InstallRadioLocked(sim, std::make_unique<IqFileFeed>(std::move(input), format, fileSize),
                              sim.radioOptions.tuningHz, deadline, std::move(monitor));
}

// A regular file up to this size is read whole and played from memory: its
// FIB count is known at once, and every Start plays it from its first FIB.
// A larger one, and whatever else a path names (a FIFO, a device), is read
// as a stream in bounded memory.
static constexpr uint64_t kWholeFileLimit = 16u * 1024u * 1024u;

// Starts the reader and waits for the first FIBs before anything is installed, so a successful
// open already knows the format and mode. On each failure the driver stays closed.
static int OpenByteStreamLocked(Driver &sim, std::unique_ptr<ByteInput> input, uint32_t timeoutMs,
                                std::shared_ptr<InputMonitor> monitor) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto stream = std::make_shared<ByteStream>(std::move(input), std::move(monitor));
    if (!stream->StartReader()) return DEMODSIM_E_MEMORY;
    switch (stream->WaitForFirst(deadline)) {
    case ByteStream::First::kFibs: break;
    // The input ended without giving a FIB; its end status tells why and becomes the result.
    case ByteStream::First::kNoFibs: return ExportedStatus(stream->EndStatus());
    case ByteStream::First::kTimedOut:
        // With timeoutMs 500 the line reads "no FIC within 500 ms".
        sim.openProblem = "no FIC within " + std::to_string(timeoutMs) + " ms";
        return DEMODSIM_E_NODATA; // the reader is let go as stream goes
    }
    sim.info.format = stream->Format();
    sim.info.transmissionMode = stream->TransmissionMode();
    sim.bytes = stream;
    sim.live = std::move(stream);
    return DEMODSIM_OK;
}

static int OpenPathLocked(Driver &sim, const char *path, uint32_t timeoutMs, std::shared_ptr<InputMonitor> monitor) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return DEMODSIM_E_DIRECTORY;
    // The limit is inclusive: 16777216 bytes are read whole, one byte more is streamed. error is
    // tested last because file_size sets it.
    const bool whole = std::filesystem::is_regular_file(status) &&
                       std::filesystem::file_size(path, error) <= kWholeFileLimit && !error;
    // A missing path goes this way too, so that the loader reports it at once and no reader is
    // started. The monitor argument is unused here: Install reaches the same one through
    // sim.Monitor().
    if (whole || !std::filesystem::exists(status)) {
        auto recording = std::make_shared<Recording>();
        const int result = LoadRecordingFile(path, recording.get());
        return Install(sim, result, std::move(recording));
    }
    return OpenByteStreamLocked(sim, FileInput(path), timeoutMs, std::move(monitor));
}

// One deadline covers both steps: time spent reaching the tuner is no longer there for finding the
// signal.
static int OpenTunerLocked(Driver &sim, const char *path, uint32_t timeoutMs, std::shared_ptr<InputMonitor> monitor) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    TunerFeed::Request request;
    request.tuner.frequencyHz = sim.tuning.frequencyHz;
    request.tuner.ppm = sim.tuning.ppm;
    request.tuner.autoGain = sim.tuning.autoGain != 0;
    request.tuner.gainTenthsDb = sim.tuning.gainTenthsDb;
    request.quickProbe = sim.tuning.quickProbe != 0;
    request.timeoutMs = timeoutMs;
    int status = kInputOk;
    std::string problem;
    std::unique_ptr<TunerFeed> feed = TunerFeed::Open(path, request, &status, &problem);
    if (!feed) {
        sim.openProblem = problem;
        return ExportedStatus(status);
    }
    status = InstallRadioLocked(sim, std::move(feed), sim.tuning.frequencyHz, deadline, std::move(monitor));
    // Remembered only on success, so DEMODSIM_Tune has a path exactly while a tuner source is
    // open.
    if (status == DEMODSIM_OK) sim.tunerPath = path;
    return status;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Open(const char *path) {
    return DEMODSIM_OpenSource(path, kDefaultSourceTimeoutMs);
}

DEMODSIM_API uint32_t DEMODSIM_CALL DEMODSIM_GetOpenProblem(char *buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    // One byte is kept for the NUL: a size of 8 gives at most 7 characters, and 7 is the answer. A
    // longer line is cut.
    const size_t bytes = std::min<size_t>(sim.openProblem.size(), size - 1);
    std::memcpy(buffer, sim.openProblem.data(), bytes);
    buffer[bytes] = '\0';
    return static_cast<uint32_t>(bytes);
}

// Picks the kind of source from the path and the radio options. Once the checks pass, the earlier
// source is closed first, so a failed open leaves nothing open rather than the old input.
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_OpenSource(const char *path, uint32_t timeoutMs) {
    if (path == nullptr) return DEMODSIM_E_ARGUMENT;
    // Tested before the lock: DEMODSIM_Stop holds the lock while it waits for the delivery thread,
    // so a callback waiting for that lock would never return.
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    if (sim.player.Running()) return DEMODSIM_E_STATE;
    CloseLocked(sim);
    sim.openProblem.clear();
    try {
        std::shared_ptr<InputMonitor> monitor = sim.NewMonitor();
        // The order matters. Network and tuner addresses are taken out first, because a forced
        // iqFormat claims every path that reaches the IQ test, "-" included.
        if (IsNetAddress(path)) return OpenNetLocked(sim, path, timeoutMs, monitor);
        if (IsTunerPath(path)) return OpenTunerLocked(sim, path, timeoutMs, monitor);
        if (radio::IqFormat format; IqFormatOf(sim.radioOptions, path, &format))
            return OpenIqLocked(sim, path, format, timeoutMs, monitor);
        // Standard input is not waited for: the open succeeds at once, timeoutMs plays no part,
        // and the format stays unset here.
        if (std::strcmp(path, "-") == 0) {
            auto stream = std::make_shared<ByteStream>(StandardInput(), monitor);
            sim.bytes = stream;
            sim.live = std::move(stream);
            return DEMODSIM_OK;
        }
        return OpenPathLocked(sim, path, timeoutMs, std::move(monitor));
    } catch (const std::bad_alloc &) {
        return DEMODSIM_E_MEMORY;
    }
}

// Null bytes are accepted with size 0; the parser then decides the result.
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_OpenMemory(const uint8_t *bytes, uint32_t size) {
    if (bytes == nullptr && size != 0) return DEMODSIM_E_ARGUMENT;
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    if (sim.player.Running()) return DEMODSIM_E_STATE;
    CloseLocked(sim);
    try {
        // The returned pointer is not needed, since Install publishes through sim.Monitor().
        sim.NewMonitor();
        auto recording = std::make_shared<Recording>();
        const int result = ParseRecording(bytes, size, recording.get(), true);
        return Install(sim, result, std::move(recording));
    } catch (const std::bad_alloc &) {
        return DEMODSIM_E_MEMORY;
    }
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Configure(const DemodSimConfig *config) {
    if (config == nullptr || !ValidConfig(*config)) return DEMODSIM_E_ARGUMENT;
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    if (sim.player.Running()) return DEMODSIM_E_STATE;
    // Replaces the whole configuration, so a caller that wants to change one member should begin
    // with DEMODSIM_DefaultConfig. It takes effect at the next Start.
    sim.config = *config;
    sim.registerResult = config->registerResult;
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Start(void) {
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    if (!sim.IsOpen() || sim.player.Running()) return DEMODSIM_E_STATE;
    if (sim.callback.load() == nullptr) return DEMODSIM_E_NOCALLBACK;
    // A live source is shared with the player, so it goes on where it was; for a recording this is
    // null and a new source is made below, which begins at the first FIB.
    std::shared_ptr<FibSource> source = sim.live;
    // Set at each Start, not at the open, because the configuration may have changed in between.
    if (sim.bytes) sim.bytes->SetLoop(sim.config.loop != 0);
    try {
        if (sim.recording) source = std::make_shared<RecordingSource>(sim.recording, sim.config.loop != 0);
    } catch (const std::bad_alloc &) {
        return DEMODSIM_E_MEMORY;
    }
    // The configuration is copied into the plan, while the callback and the figures go by address;
    // they stay valid because the driver is never destroyed.
    PlaybackPlan plan{sim.config, std::move(source), &sim.callback, &sim.info};
    return sim.player.Start(std::move(plan));
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Stop(void) {
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE; // it cannot wait for itself
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    // The source stays open, so a later Start can use it. Stopping when nothing runs also answers
    // DEMODSIM_OK.
    sim.player.Stop();
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_AllowGoodFibs(uint32_t count) {
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    // metered cannot change during a run, since DEMODSIM_Configure refuses while the player is
    // running.
    if (!sim.player.Running() || sim.config.metered != 1) return DEMODSIM_E_STATE;
    sim.player.Allow(count);
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Close(void) {
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    // The callback, configuration, tuning and radio options outlive the close. Closing when
    // nothing is open succeeds.
    CloseLocked(sim);
    return DEMODSIM_OK;
}

// Takes no lock, so that it answers at once from anywhere, the callback
// included.
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetStats(DemodSimStats *stats) {
    if (stats == nullptr) return DEMODSIM_E_ARGUMENT;
    Driver &sim = Sim();
    const PlaybackCounters &counters = sim.player.Counters();
    std::memset(stats, 0, sizeof *stats);
    COPY_MEMBERS(*stats, counters, fibsDelivered, goodFibsDelivered, bitErrorsInjected, deliveries, finished);
    COPY_MEMBERS(*stats, sim.info, transmissionMode, fibsInRecording);
    stats->running = sim.player.Running() ? 1 : 0;
    stats->held = sim.player.Held() ? 1 : 0;
    // The internal format number is translated, so the exported numbers can stay fixed whatever
    // the internal ones are.
    stats->format = ExportedFormat(sim.info.format.load());
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_SetFibObserver(DemodFICCallback observer) {
    // Kept outside Driver, so an observer stays set across opens and closes.
    FibObserver().store(observer);
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_SetRadioOptions(const DemodRadioOptions *options) {
    if (options == nullptr) return DEMODSIM_E_ARGUMENT;
    const bool modeKnown = options->mode >= 0 && options->mode <= 4;
    const bool formatKnown = options->iqFormat >= DEMODSIM_IQ_AUTO && options->iqFormat <= DEMODSIM_IQ_F32;
    // Written as a negated comparison so that NaN is refused as well.
    if (!modeKnown || !formatKnown || !(options->tuningHz >= 0.0)) return DEMODSIM_E_ARGUMENT;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    // Read when a source is opened; one already open keeps what it was given. DEMODSIM_Tune also
    // takes the mode from here, but for a tuner the tuned frequency replaces tuningHz.
    sim.radioOptions = *options;
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_SetTuning(const DemodTuning *tuning) {
    if (tuning == nullptr) return DEMODSIM_E_ARGUMENT;
    // The manual gain must be in range even when autoGain is 1. It counts tenths, so 496 means
    // 49.6 dB. frequencyHz is not checked, as 0 is allowed here.
    const bool valid = tuning->ppm >= -1000 && tuning->ppm <= 1000 && (tuning->autoGain == 0 || tuning->autoGain == 1) &&
                       tuning->gainTenthsDb >= -100 && tuning->gainTenthsDb <= 1000 &&
                       (tuning->quickProbe == 0 || tuning->quickProbe == 1);
    if (!valid) return DEMODSIM_E_ARGUMENT;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    sim.tuning = *tuning;
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Tune(uint32_t frequencyHz, uint32_t timeoutMs) {
    if (frequencyHz == 0) return DEMODSIM_E_ARGUMENT;
    if (Player::OnDeliveryThread()) return DEMODSIM_E_STATE;
    Driver &sim = Sim();
    std::lock_guard<std::mutex> lock(sim.control);
    if (sim.player.Running() || sim.tunerPath.empty()) return DEMODSIM_E_STATE;
    // Copied because CloseLocked clears tunerPath. If the retune fails, the path stays cleared and
    // a further DEMODSIM_Tune answers DEMODSIM_E_STATE until DEMODSIM_OpenSource has opened a
    // tuner again.
    const std::string path = sim.tunerPath;
    CloseLocked(sim);
    sim.openProblem.clear();
    // Stored for good: a later DEMODSIM_OpenSource of a tuner uses this frequency too, until
    // DEMODSIM_SetTuning replaces it.
    sim.tuning.frequencyHz = frequencyHz;
    try {
        return OpenTunerLocked(sim, path.c_str(), timeoutMs, sim.NewMonitor());
    } catch (const std::bad_alloc &) {
        return DEMODSIM_E_MEMORY;
    }
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_ChannelFrequency(const char *name, uint32_t *frequencyHz) {
    if (name == nullptr || frequencyHz == nullptr) return DEMODSIM_E_ARGUMENT;
    // "5A", for example, gives 174928000. For an unknown name *frequencyHz is left untouched.
    const radio::BandChannel *channel = radio::FindBandChannel(name);
    if (channel == nullptr) return DEMODSIM_E_ARGUMENT;
    *frequencyHz = channel->frequencyHz;
    return DEMODSIM_OK;
}

// Either output may be left out by passing null. Counting index up from 0 until
// DEMODSIM_E_ARGUMENT lists the whole raster.
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetChannel(uint32_t index, char *name, uint32_t size, uint32_t *frequencyHz) {
    const auto channels = radio::BandChannels();
    if (index >= channels.size()) return DEMODSIM_E_ARGUMENT;
    const radio::BandChannel &channel = channels[index];
    if (frequencyHz != nullptr) *frequencyHz = channel.frequencyHz;
    if (name != nullptr && size > 0) {
        // A short buffer cuts the name: with size 3, "13F" becomes "13" and a NUL.
        const size_t n = std::min<size_t>(std::strlen(channel.name), size - 1);
        std::memcpy(name, channel.name, n);
        name[n] = '\0';
    }
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_ParseFrequency(const char *text, uint32_t *frequencyHz) {
    if (text == nullptr || frequencyHz == nullptr) return DEMODSIM_E_ARGUMENT;
    // Needed by the parser only; the caller learns just that the text was refused.
    std::string problem;
    return radio::ParseFrequency(text, frequencyHz, &problem) ? DEMODSIM_OK : DEMODSIM_E_ARGUMENT;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetRadioStats(DemodRadioStats *stats) {
    if (stats == nullptr) return DEMODSIM_E_ARGUMENT;
    std::shared_ptr<RadioSource> source;
    {
        Driver &sim = Sim();
        std::lock_guard<std::mutex> lock(sim.control);
        // Only the pointer is copied under the lock. The report is made after it is released, and
        // the copy keeps the source alive if another thread closes it meanwhile.
        source = sim.radio;
    }
    // Cleared before the state check, so a caller that gets DEMODSIM_E_STATE finds zeros, not old
    // figures.
    std::memset(stats, 0, sizeof *stats);
    if (!source) return DEMODSIM_E_STATE;
    const RadioReport report = source->Report();
    const radio::ReceiverFigures &f = report.figures;
    COPY_MEMBERS(*stats, f, mode, locked, frequencyOffsetHz, frequencyOffsetPpm, sampleRateOffsetPpm, snrDb, frames,
                 syncLosses, fibs, fibsCrcGood);
    COPY_MEMBERS(*stats, report, signalFound, secondsOfSamples);
    // Relies on sampleFormat counting from 0 in the order U8, S8, S16, F32: 2 becomes 3, which is
    // DEMODSIM_IQ_S16. A change to either numbering must keep them in step.
    stats->iqFormat = DEMODSIM_IQ_U8 + static_cast<int32_t>(report.sampleFormat);
    // Cuts the text to 199 characters and a NUL; the "%s" keeps a percent sign in the notes from
    // being read as a format.
    std::snprintf(stats->notes, sizeof stats->notes, "%s", report.notes.c_str());
    return DEMODSIM_OK;
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetInputStats(DemodSimInputStats *stats) {
    if (stats == nullptr) return DEMODSIM_E_ARGUMENT;
    // Goes round the control lock, so another thread can follow the framing while an open is still
    // waiting.
    const std::shared_ptr<InputMonitor> monitor = Sim().Monitor();
    InputCounts counts;
    uint64_t dropped = 0;
    int state = 0;
    bool ended = false;
    monitor->Read(&counts, &dropped, &state, &ended);
    std::memset(stats, 0, sizeof *stats);
    COPY_MEMBERS(*stats, counts, framesUsed, fibsUsed, damagedSkipped, bytesSkipped, resyncs, tailBytes, bytesRead,
                 afBadCrc, pftFragments, pftFragmentsLost, pftFragmentsDropped, packetsRebuilt, packetsLost);
    stats->logLinesDropped = dropped;
    stats->state = state;
    stats->ended = ended ? 1 : 0;
    return DEMODSIM_OK;
}

DEMODSIM_API uint32_t DEMODSIM_CALL DEMODSIM_TakeInputLog(char *buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const std::shared_ptr<InputMonitor> monitor = Sim().Monitor();
    // Asks for one byte less than the buffer holds; the copy and the NUL below rely on the answer
    // being no longer than that.
    const std::string part = monitor->TakeLog(size - 1);
    std::memcpy(buffer, part.data(), part.size());
    buffer[part.size()] = '\0';
    return static_cast<uint32_t>(part.size());
}

// Answers string literals, which stay valid for the life of the library and must not be freed. Any
// number without a case, positive ones included, gets the default text.
DEMODSIM_API const char *DEMODSIM_CALL DEMODSIM_ErrorText(int code) {
    switch (code) {
    case DEMODSIM_OK: return "success";
    case DEMODSIM_E_ARGUMENT: return "invalid argument";
    case DEMODSIM_E_OPEN: return "no such file, or it cannot be read";
    case DEMODSIM_E_EMPTY: return "file is empty";
    case DEMODSIM_E_FORMAT:
        return "no ETI-NI frame, EDI AF packet, pcap capture of EDI or run of FIBs with good CRCs found";
    case DEMODSIM_E_TRUNCATED: return "not one whole ETI frame, EDI packet or FIB";
    case DEMODSIM_E_STATE: return "not allowed in this state";
    case DEMODSIM_E_NOCALLBACK: return "no FIC callback registered";
    case DEMODSIM_E_MEMORY: return "out of memory";
    case DEMODSIM_E_DIRECTORY: return "is a directory";
    case DEMODSIM_E_CONNECT: return "the network source cannot be reached or listened on";
    case DEMODSIM_E_NODATA: return "the source gave no FIC in time";
    default: return "unknown result code";
    }
}

DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Deliver(const uint8_t *data, uint32_t count, uint32_t kind) {
    if (data == nullptr && count != 0) return DEMODSIM_E_ARGUMENT;
    // Loaded once, so the null test and the call use the same pointer even if the registration
    // changes in between. The call goes past the player: no bit errors, no counters, no observer.
    const DemodFICCallback callback = Sim().callback.load();
    if (callback == nullptr) return DEMODSIM_E_NOCALLBACK;
    callback(data, count, kind);
    return DEMODSIM_OK;
}

} // extern "C"
