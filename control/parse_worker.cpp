#include "control/parse_worker.h"

#include <atomic>
#include <cstdlib>

#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "decoder/fib.h"

namespace {

[[noreturn]] void EndWorker(uint8_t *fib) {
    std::free(fib);
    PlatformThreadExit(1);
}

bool CountReached() { return GoodFibCount.load() >= ParseCountLimit.load(); }

std::atomic<ParseWorkerHook> g_publishedHook{nullptr};
std::atomic<void *> g_publishedHookContext{nullptr};

// Stores ParseStatus 1: a release that publishes every database update of
// the run to ENSCAN_GetMCI's acquire.
void Publish() {
    ParseStatus.store(kParseComplete, std::memory_order_release);
    if (ParseWorkerHook hook = g_publishedHook.load()) hook(g_publishedHookContext.load());
}

} // namespace

void SetParseWorkerPublishedHook(ParseWorkerHook hook, void *context) {
    g_publishedHookContext.store(context);
    g_publishedHook.store(hook);
}

void ES_STDCALL ParseTimerProc(void *, unsigned int, uintptr_t timerId, unsigned long) {
    if (timerId == TimerId.load()) TimeoutFired.store(1);
}

unsigned long ES_STDCALL FICParseThread(void *) {
    uint32_t crcHistory = 0;
    // Set once ParseStatus 1 is stored: the records are handed out as final
    // from then on, so the run is over whatever the count becomes.
    bool published = false;
    // One FIB buffer per run, reused for every FIB.
    uint8_t *fib = static_cast<uint8_t *>(std::malloc(kFIBSize));
    if (!fib) PlatformThreadExit(1);
    ParseStatus.store(kParseRunning);

    // The first test that holds decides the pass: a cleared Initialized
    // beats a stop, a stop beats a reached count, a count beats the timer.
    for (;;) {
        if (Initialized.load() == 0) EndWorker(fib);
        if (ParseEnabled.load() == 0) {
            TimeoutFired.store(0);
            break;
        }
        // The run ends when it publishes: a count raised after ParseStatus 1
        // must not make the worker decode into records already handed out.
        if (published) break;
        if (CountReached()) {
            // Reached without the pass having said so (a count of 0, or one
            // lowered during the run): the MCI is complete by definition, and
            // an application polling for the end must learn that it came.
            Publish();
            break;
        }
        if (TimeoutFired.load() == 1) {
            ParseStatus.store(kParseTimedOut);
            TimeoutFired.store(0);
            break;
        }
        switch (ReadFICRingBuffer(fib)) {
        case kRingReadFIB:
            CheckFIBCrc(fib, &crcHistory);
            if (crcHistory & 1u) {
                ParseFIB(fib);
                GoodFibCount.fetch_add(1);
            }
            if (CountReached()) {
                Publish();
                published = true;
            }
            break;
        case kRingReadEmpty:
        case kRingReadPartial:
            PlatformSleep(kWorkerIdleSleepMs);
            break;
        case kRingReadNoRing:
            EndWorker(fib);
        default:
            break;
        }
    }

    // Only the thread that set a Windows thread timer can kill it, so this
    // fails there; the application-thread calls kill what is left.
    if (PlatformTimerKill(TimerId.load())) TimerId.store(0);
    ParseEnabled.store(0);
    GoodFibCount.store(0);
    EndWorker(fib);
}
