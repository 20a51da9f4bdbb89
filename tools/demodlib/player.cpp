#include "player.h"

#include <algorithm>
#include <thread>

#include "bit_errors.h"
#include "framing/crc16.h"
#include "framing/eti_frame.h"
#include "pacing.h"

namespace {
thread_local bool t_onDeliveryThread = false;
}

bool Player::OnDeliveryThread() {
    return t_onDeliveryThread;
}

std::atomic<DemodFICCallback> &FibObserver() {
    static std::atomic<DemodFICCallback> observer{nullptr};
    return observer;
}

void Player::ResetCounters() {
    counters_.fibsDelivered = 0;
    counters_.goodFibsDelivered = 0;
    counters_.bitErrorsInjected = 0;
    counters_.deliveries = 0;
    counters_.finished = 0;
}

int Player::Start(PlaybackPlan plan) {
    if (running_.load()) return DEMODSIM_E_STATE;
    if (thread_.joinable()) thread_.join(); // it ended at the end of the recording
    stop_ = false;
    ResetCounters();
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        allowance_ = 0;
        ++allowanceGeneration_;
    }
    held_ = false;
    if (!plan.source || !plan.source->Begin()) return DEMODSIM_E_MEMORY;
    source_ = plan.source;
    running_ = true;
    try {
        thread_ = std::thread(&Player::Run, this, std::move(plan));
    } catch (...) {
        running_ = false;
        source_.reset();
        return DEMODSIM_E_MEMORY;
    }
    return DEMODSIM_OK;
}

void Player::Stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopRaised_.notify_all();
    if (source_) source_->Wake();
    if (thread_.joinable()) thread_.join();
    source_.reset();
}

bool Player::SleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    return !stopRaised_.wait_until(lock, deadline, [this] { return stop_.load(); });
}

void Player::Allow(uint64_t count) {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        allowance_ = count;
        ++allowanceGeneration_;
        // Held no longer from this moment, not from when the delivery thread
        // wakes: a caller that allows and then waits for "held" must not
        // see the hold that came before its allowance.
        if (count != 0) held_ = false;
    }
    stopRaised_.notify_all();
}

bool Player::WaitForAllowance(uint64_t *allowed, uint64_t *generation, bool *waited) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    *waited = allowance_ == 0;
    if (allowance_ == 0) {
        held_ = true;
        stopRaised_.wait(lock, [this] { return stop_.load() || allowance_ != 0; });
        held_ = false;
    }
    if (stop_.load()) return false;
    *allowed = allowance_;
    *generation = allowanceGeneration_;
    return true;
}

void Player::Spend(uint64_t goodFibs, uint64_t generation) {
    std::lock_guard<std::mutex> lock(stopMutex_);
    if (generation == allowanceGeneration_) allowance_ -= std::min(goodFibs, allowance_);
}

uint32_t Player::Deliver(const PlaybackPlan &plan, BitErrorInjector *injector, const uint8_t *data,
                         uint32_t fibs, std::vector<uint8_t> *buffer) {
    const DemodFICCallback callback = plan.callback->load();
    if (callback == nullptr) return 0; // nobody listens: the tuner plays on regardless
    const uint32_t bytes = fibs * static_cast<uint32_t>(kFibSize);
    if (injector->Active()) {
        // Errors go into a copy: the recording plays again unchanged.
        if (data != buffer->data()) buffer->assign(data, data + bytes);
        counters_.bitErrorsInjected += injector->Apply(buffer->data(), bytes);
        data = buffer->data();
    }
    callback(data, bytes, plan.config.kind);
    if (const DemodFICCallback observer = FibObserver().load(); observer != nullptr) observer(data, bytes, plan.config.kind);
    uint32_t good = 0;
    for (uint32_t i = 0; i < fibs; ++i) good += Crc16Follows(data + i * kFibSize, kFibSize - 2) ? 1 : 0;
    counters_.fibsDelivered += fibs;
    counters_.goodFibsDelivered += good;
    ++counters_.deliveries;
    return plan.config.metered == 1 ? good : 0;
}

void Player::Run(PlaybackPlan plan) {
    t_onDeliveryThread = true;
    BitErrorInjector injector;
    injector.Reset(plan.config.bitErrorRate, plan.config.seed);
    DeliveryPacer pacer;
    bool paced = false;
    uint32_t pacedFrameSize = 0;
    std::vector<uint8_t> buffer;
    bool reachedEnd = false;
    FibSource &source = *plan.source;
    while (!stop_.load()) {
        uint64_t allowed = 0, generation = 0;
        bool waited = false;
        if (plan.config.metered == 1 && !WaitForAllowance(&allowed, &generation, &waited)) break;
        // Held until a new run was allowed its FIBs: nothing was delivered
        // since the last run completed, and the new run's start emptied the
        // ring.
        const bool ringEmpty = waited;
        FibSource::Batch batch;
        const FibSource::Pull pull = source.Next(plan.config.fibsPerDelivery, allowed, &buffer, &batch, stop_);
        plan.info->format = source.Format();
        plan.info->transmissionMode = source.TransmissionMode();
        if (pull != FibSource::Pull::kFibs) {
            reachedEnd = pull == FibSource::Pull::kEnded && !stop_.load();
            break;
        }
        const uint32_t fibs = batch.fibs;
        const uint8_t *data = batch.data;
        // A stream knows its frame size only once its first FIBs arrived; a
        // change of transmission mode changes it.
        const uint32_t fibsPerFrame = batch.fibsPerFrame;
        // (Fast bursts count FIBs, not frames: they go on as they were.)
        const bool sizeChanged = fibsPerFrame != pacedFrameSize && plan.config.pace == DEMODSIM_PACE_REALTIME;
        if (!paced || sizeChanged) {
            pacer.Reset(plan.config.pace, fibsPerFrame, std::chrono::steady_clock::now());
            paced = true;
            pacedFrameSize = fibsPerFrame;
        }
        if (ringEmpty && paced) pacer.RingEmptied(std::chrono::steady_clock::now());
        if (!SleepUntil(pacer.NextSlot(fibs))) break;
        const uint32_t good = Deliver(plan, &injector, data, fibs, &buffer);
        if (plan.config.metered == 1) Spend(good, generation);
        pacer.Commit(fibs, std::chrono::steady_clock::now());
        // A flood leaves the other threads (the library's worker among
        // them) their share of a small machine.
        if (plan.config.pace == DEMODSIM_PACE_FLOOD) std::this_thread::yield();
    }
    if (reachedEnd) counters_.finished = 1;
    running_ = false;
}
