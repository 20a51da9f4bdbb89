// The delivery thread: plays a recording or standard input to the
// registered callback at the configured pace, and counts what it delivered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bit_errors.h"
#include "demodsim.h"
#include "net_stream.h"
#include "recording.h"
#include "stdin_stream.h"

// What GetStats reports about the open recording; the delivery thread fills
// it in for standard input once the format is known.
struct RecordingInfo {
    std::atomic<int32_t> format{DEMODSIM_FORMAT_NONE};
    std::atomic<int32_t> transmissionMode{0};
    std::atomic<uint64_t> fibsInRecording{0};
};

struct PlaybackPlan {
    DemodSimConfig config;
    std::shared_ptr<const Recording> recording; // either this...
    std::shared_ptr<StdinStream> stream;        // ...or this
    const std::atomic<DemodFICCallback> *callback;
    RecordingInfo *info;
    std::shared_ptr<NetStream> net;             // ...or this: a network source

};

struct PlaybackCounters {
    std::atomic<uint64_t> fibsDelivered{0};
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
    // Clears the counters; only while no thread runs.
    void ResetCounters();
    const PlaybackCounters &Counters() const { return counters_; }

    // True on the delivery thread, whose callback must not steer playback.
    static bool OnDeliveryThread();

private:
    void Run(PlaybackPlan plan);
    // Sleeps until the deadline; false when stop was raised meanwhile.
    bool SleepUntil(std::chrono::steady_clock::time_point deadline);
    void Deliver(const PlaybackPlan &plan, BitErrorInjector *injector, const uint8_t *data,
                 uint32_t fibs, std::vector<uint8_t> *buffer);
    const uint8_t *NextFibs(PlaybackPlan &plan, size_t *position, std::vector<uint8_t> *buffer,
                            uint32_t *fibs);

    std::thread thread_;
    std::shared_ptr<StdinStream> stream_; // to wake a Take on stop
    std::shared_ptr<NetStream> net_;
    std::mutex stopMutex_;
    std::condition_variable stopRaised_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    PlaybackCounters counters_;
};
