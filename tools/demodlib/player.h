// The delivery thread: plays any source of FIBs (a recording, standard
// input, a network source) to the registered callback at the configured
// pace, metered when asked, with bit errors when asked, and counts what it
// delivered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bit_errors.h"
#include "demodlib.h"
#include "input_codes.h"
#include "source.h"

// What GetStats reports about the open recording; the delivery thread fills
// it in for standard input once the format is known.
struct RecordingInfo {
    std::atomic<int32_t> format{kInputFormatNone}; // kInputFormat...
    std::atomic<int32_t> transmissionMode{0};
    std::atomic<uint64_t> fibsInRecording{0};
};

// The observer of every delivery (DEMODSIM_SetFibObserver), process-wide.
std::atomic<DemodFICCallback> &FibObserver();

struct PlaybackPlan {
    DemodSimConfig config;
    std::shared_ptr<FibSource> source;
    const std::atomic<DemodFICCallback> *callback;
    RecordingInfo *info;
};

struct PlaybackCounters {
    std::atomic<uint64_t> fibsDelivered{0};
    std::atomic<uint64_t> goodFibsDelivered{0}; // of them with a good CRC
    std::atomic<uint64_t> bitErrorsInjected{0};
    std::atomic<uint64_t> deliveries{0};
    std::atomic<int32_t> finished{0};
};

class Player {
public:
    Player() = default;
    ~Player() { Stop(); }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // DEMODSIM_E_STATE while a delivery thread runs.
    int Start(PlaybackPlan plan);
    // Ends the delivery thread and waits for it; does nothing when none runs.
    void Stop();
    bool Running() const { return running_.load(); }
    // Metered and waiting for an allowance.
    bool Held() const { return held_.load(); }
    // Clears the counters; only while no thread runs.
    void ResetCounters();
    const PlaybackCounters &Counters() const { return counters_; }

    // Metered playback: count more CRC-good FIBs may go out (replacing what
    // was left), then the thread holds.
    void Allow(uint64_t count);

    // True on the delivery thread, whose callback must not steer playback.
    static bool OnDeliveryThread();

private:
    void Run(PlaybackPlan plan);
    // Sleeps until the deadline; false when stop was raised meanwhile.
    bool SleepUntil(std::chrono::steady_clock::time_point deadline);
    // Metered: waits for an allowance (*waited: there was none left); false
    // when stop was raised meanwhile.
    bool WaitForAllowance(uint64_t *allowed, uint64_t *generation, bool *waited);
    // Takes the CRC-good FIBs of a delivery from the allowance it was made
    // under (a later allowance starts afresh).
    void Spend(uint64_t goodFibs, uint64_t generation);
    // Answers how many of the delivered FIBs have a good CRC.
    uint32_t Deliver(const PlaybackPlan &plan, BitErrorInjector *injector, const uint8_t *data,
                     uint32_t fibs, std::vector<uint8_t> *buffer);

    std::thread thread_;
    std::shared_ptr<FibSource> source_; // to wake a Next on stop
    std::mutex stopMutex_;
    std::condition_variable stopRaised_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    // Metered playback, under stopMutex_ (stopRaised_ also wakes a hold).
    uint64_t allowance_ = 0;
    uint64_t allowanceGeneration_ = 0;
    std::atomic<bool> held_{false}; // waiting for an allowance
    PlaybackCounters counters_;
};
