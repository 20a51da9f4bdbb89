/*
 * Drives one whole parse run per call and times it: set the FIB count, start the parse, push FIBs
 * into the callback from the calling thread, poll for the MCI, stop. One path feeds whenever the
 * ring has room and measures throughput; the other keeps a 24 ms schedule and measures the wait
 * after the last needed FIB. Both work on the library's global parse state, so runs must not
 * overlap and need a successful InitializeOnce first.
 */
#include "run_support.h"

#include <immintrin.h>

#include <chrono>
#include <thread>

#include "acquisition/driver_binding.h"
#include "acquisition/fic_ring.h"
#include "bench_support.h"
#include "control/parse_state.h"
#include "enscan.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFicKind = 1;   // FIC data
constexpr double kRunLimitS = 5.0; // a run that has not ended by then is given up

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Spins rather than sleeps: a sleep could outlast the ring's contents and let the worker find it
// empty.
void Pause(int n) {
    for (int i = 0; i < n; ++i) _mm_pause();
}

// The node ServiceList points to is the list's head and is not counted; no MCI gives 0.
unsigned CountServices(const MCI *mci) {
    unsigned n = 0;
    if (mci && mci->ServiceList)
        for (const ServiceNode *s = mci->ServiceList->Next; s; s = s->Next) ++n;
    return n;
}

} // namespace

// Success is read from the library's own flag, so a failed attempt is tried again on the next
// call.
bool InitializeOnce() {
    if (Initialized.load() == 1) return true;
    QuietTrace(true);
    const int result = ENSCAN_Initialize();
    QuietTrace(false);
    return result == 1;
}

FastRun RunAtRingSpeed(const std::vector<uint8_t> &fic, uint16_t count, uint32_t chunkFibs) {
    FastRun run{false, 0, 0, 0, 0, 0};
    const uint32_t fibsInStream = static_cast<uint32_t>(fic.size() / kFib);
    // A chunk above the ring's capacity less one byte would wait for room that never comes.
    if (!fibsInStream || !chunkFibs || chunkFibs * kFib > kFICRingCapacity - 1) return run;
    QuietTrace(true);
    QuietStdout(true);
    ENSCAN_SetFICParseCnt(&count);

    const Clock::time_point start = Clock::now();
    ENSCAN_StartFICParse();
    uint32_t delivered = 0, pos = 0;
    Clock::time_point firstDecode{};
    uint16_t countAtFirstDecode = 0;
    bool seenDecode = false;
    // Polled by the feeder, so the first decode is noticed a little late; the count read with it
    // tells how many FIBs were done by then.
    auto watchFirstDecode = [&] {
        if (seenDecode) return;
        const uint16_t good = GoodFibCount.load(std::memory_order_relaxed);
        if (good == 0) return;
        firstDecode = Clock::now();
        countAtFirstDecode = good;
        seenDecode = true;
    };
    while (delivered < count) {
        uint32_t n = chunkFibs;
        if (n > count - delivered) n = count - delivered;
        // A delivery is one contiguous block, so it ends at the stream's end: with 1000 FIBs and
        // pos 960, a chunk of 64 becomes 40 and pos returns to 0.
        if (n > fibsInStream - pos) n = fibsInStream - pos;
        const uint32_t bytes = n * static_cast<uint32_t>(kFib);
        // Looking at the ring takes its lock, and the worker takes it for
        // every FIB: asked too often, the feeder slows the worker down. A
        // thousand pauses (some microseconds) are far less than the ring's
        // thousand FIBs take to decode, so the ring never runs dry.
        while (FICRingBuffered() + bytes > kFICRingCapacity - 1) {
            watchFirstDecode();
            if (Seconds(start, Clock::now()) > kRunLimitS) break;
            Pause(1024);
        }
        FICDataCallback(fic.data() + static_cast<size_t>(pos) * kFib, bytes, kFicKind);
        delivered += n;
        pos = (pos + n) % fibsInStream;
        watchFirstDecode();
    }
    MCI *mci = nullptr;
    int answer;
    while ((answer = ENSCAN_GetMCI(&mci)) == ENSCAN_MCI_PENDING && Seconds(start, Clock::now()) < kRunLimitS) {
        watchFirstDecode();
        Pause(256); // the state shares its cache line with the worker's count
    }
    const Clock::time_point end = Clock::now();
    run.complete = answer == ENSCAN_MCI_COMPLETE;
    run.seconds = Seconds(start, end);
    if (seenDecode) {
        run.startupSeconds = Seconds(start, firstDecode);
        run.decodeSeconds = Seconds(firstDecode, end);
        // If 5 of 60000 FIBs were counted at the first look, 59995 fall within decodeSeconds.
        run.decodedFibs = count - countAtFirstDecode;
    }
    // Must come before ENSCAN_StopFICParse, which frees the service list.
    run.services = CountServices(mci);
    ENSCAN_StopFICParse();
    QuietStdout(false);
    QuietTrace(false);
    return run;
}

PacedRun RunAtBroadcastPace(const std::vector<uint8_t> &fic, uint16_t count, unsigned offsetMs) {
    constexpr uint32_t kFibsPerFrame = 3;
    constexpr auto kFramePeriod = std::chrono::milliseconds(24);
    PacedRun run{false, 0};
    const uint32_t fibsInStream = static_cast<uint32_t>(fic.size() / kFib);
    // A count of 0 would make count - 1u wrap round below.
    if (fibsInStream < kFibsPerFrame || count == 0) return run;
    QuietTrace(true);
    QuietStdout(true);
    ENSCAN_SetFICParseCnt(&count);

    const Clock::time_point start = Clock::now();
    ENSCAN_StartFICParse();
    const Clock::time_point firstFrame = start + std::chrono::milliseconds(offsetMs);
    // Frames count from 0: 30 FIBs end in frame 29 / 3 = 9, the tenth.
    const uint32_t lastNeededFrame = (count - 1u) / kFibsPerFrame;
    uint32_t frame = 0, pos = 0;
    Clock::time_point lastNeededDelivered{};
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Due times are reckoned from firstFrame, not from the previous delivery, so late wake-ups
        // do not add up.
        if (now >= firstFrame + frame * kFramePeriod) {
            // Frames are sent whole: one or two FIBs left over at the stream's end are skipped.
            if (pos + kFibsPerFrame > fibsInStream) pos = 0;
            FICDataCallback(fic.data() + static_cast<size_t>(pos) * kFib, kFibsPerFrame * kFib, kFicKind);
            pos += kFibsPerFrame;
            if (frame == lastNeededFrame) lastNeededDelivered = Clock::now();
            ++frame;
        }
        if (frame > lastNeededFrame) {
            const int answer = ENSCAN_GetMCI(nullptr);
            if (answer != ENSCAN_MCI_PENDING) {
                run.complete = answer == ENSCAN_MCI_COMPLETE;
                run.latencySeconds = Seconds(lastNeededDelivered, Clock::now());
                break;
            }
        }
        if (Seconds(start, now) > kRunLimitS + offsetMs / 1000.0) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ENSCAN_StopFICParse();
    QuietStdout(false);
    QuietTrace(false);
    return run;
}

} // namespace bench
