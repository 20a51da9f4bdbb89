// Linked into the receiver tool beside its own main: holds the library's
// parse worker for a while at the first FIG it decodes (as a loaded machine
// that does not schedule it would), while the driver goes on delivering.
// ENSCAN_TEST_WORKER_STALL_MS sets the stall (default 700 ms); the FIBs
// are decoded as the ordinary tool decodes them.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "decoder/fib.h"

namespace {

unsigned StallMs() {
    const char *text = std::getenv("ENSCAN_TEST_WORKER_STALL_MS");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 700u;
}

void StallOnce(uint8_t, uint8_t, uint8_t, const uint8_t *, uint8_t) {
    static bool stalled = false; // only the worker thread calls this
    if (stalled) return;
    stalled = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(StallMs()));
    SetFigDispatchObserver(nullptr); // the worker's own walk from here on
}

struct StallTheWorker {
    StallTheWorker() { SetFigDispatchObserver(StallOnce); }
};

const StallTheWorker g_stallTheWorker;

} // namespace
