#include "fig_replay.h"

#include <chrono>
#include <thread>

#include <demodsim.h>

namespace {

// Written on the driver's delivery thread only, read once it has stopped.
// One census at a time: a replay after the run, or a live one during it.
FigCensus *g_census = nullptr;

void DEMODSIM_CALL TakeFibs(const uint8_t *data, uint32_t count, uint32_t kind) {
    if ((kind & 7u) < 1 || (kind & 7u) > 4 || g_census == nullptr) return;
    for (uint32_t at = 0; at + 32 <= count; at += 32) g_census->AddFib(data + at);
}

// The driver plays a recording from memory at thousands of FIBs a second;
// this bounds the wait should it not.
constexpr auto kLongestReplay = std::chrono::seconds(60);

} // namespace

bool ReplayForCensus(const std::string &path, unsigned goodFibs, int pace, FigCensus *census, std::string *problem) {
    if (int rc = DEMODSIM_Open(path.c_str()); rc != DEMODSIM_OK) {
        *problem = std::string("the recording cannot be opened again: ") + DEMODSIM_ErrorText(rc);
        return false;
    }
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    config.pace = pace;
    config.metered = 1;
    // The tool's callback stands where the library's stood: the library has
    // been de-initialised and registers its own again when initialised.
    g_census = census;
    bool ok = DEMODSIM_Configure(&config) == DEMODSIM_OK && TUNDRV_SetMWFICCallBack(TakeFibs) == 1 &&
              DEMODSIM_Start() == DEMODSIM_OK && DEMODSIM_AllowGoodFibs(goodFibs) == DEMODSIM_OK;
    if (ok) {
        const auto end = std::chrono::steady_clock::now() + kLongestReplay;
        DemodSimStats stats{};
        // Held before the first delivery is the wait for the allowance just
        // given (the player may not have woken to it yet); held after it,
        // the allowance is spent.
        const auto done = [&stats] { return stats.finished || (stats.held && stats.fibsDelivered != 0); };
        while (DEMODSIM_GetStats(&stats) == DEMODSIM_OK && !done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ok = done();
    }
    DEMODSIM_Stop();
    DEMODSIM_Close();
    g_census = nullptr;
    if (!ok) *problem = "the recording could not be played again";
    return ok;
}

LiveCensus::LiveCensus(FigCensus *census) {
    g_census = census;
    DEMODSIM_SetFibObserver(TakeFibs);
}

LiveCensus::~LiveCensus() {
    DEMODSIM_SetFibObserver(nullptr);
    g_census = nullptr;
}
