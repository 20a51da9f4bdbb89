#include "player.h"

#include <algorithm>
#include <thread>

#include "bit_errors.h"
#include "crc16.h"
#include "eti_frame.h"
#include "pacing.h"

namespace {
thread_local bool t_onDeliveryThread = false;
}

bool Player::OnDeliveryThread() {
    return t_onDeliveryThread;
}

void Player::ResetCounters() {
    counters_.fibsDelivered = 0;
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
    if (plan.stream && !plan.stream->StartReader()) return DEMODSIM_E_MEMORY;
    stream_ = plan.stream;
    net_ = plan.net;
    running_ = true;
    try {
        thread_ = std::thread(&Player::Run, this, std::move(plan));
    } catch (...) {
        running_ = false;
        stream_.reset();
        net_.reset();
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
    if (stream_) stream_->WakeWaiters();
    if (net_) net_->WakeWaiters();
    if (thread_.joinable()) thread_.join();
    stream_.reset();
    net_.reset();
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

// The FIBs of the next delivery, or null at the end of the input or on stop.
// A delivery never spans the end of a recording that loops.
const uint8_t *Player::NextFibs(PlaybackPlan &plan, size_t *position, std::vector<uint8_t> *buffer,
                                uint32_t *fibs, uint64_t limit) {
    uint32_t perDelivery = plan.config.fibsPerDelivery;
    if (plan.recording) {
        const Recording &recording = *plan.recording;
        if (*position == recording.FibCount()) {
            if (!plan.config.loop) return nullptr;
            *position = 0;
        }
        // A delivery of one frame never spans a change of the frame size.
        int mode = 0;
        size_t nextChange = SIZE_MAX;
        const uint32_t perFrame = recording.FibsPerFrameAt(*position, &mode, &nextChange);
        if (mode != 0) plan.info->transmissionMode = mode;
        size_t wanted = perDelivery != 0 ? perDelivery : perFrame;
        if (perDelivery == 0) wanted = std::min(wanted, nextChange - *position);
        if (limit != 0) wanted = static_cast<size_t>(std::min<uint64_t>(wanted, limit));
        *fibs = static_cast<uint32_t>(std::min(wanted, recording.FibCount() - *position));
        const uint8_t *data = recording.fibs.data() + *position * kFibSize;
        *position += *fibs;
        return data;
    }
    // A stream takes at most perDelivery FIBs (0: one frame, 3 or 4).
    if (limit != 0 && (perDelivery == 0 || perDelivery > limit))
        perDelivery = static_cast<uint32_t>(std::min<uint64_t>(perDelivery == 0 ? 3 : perDelivery, limit));
    if (plan.net) { // a network source: delivered as it arrives
        const size_t taken = plan.net->Take(perDelivery, buffer, stop_);
        plan.info->format = plan.net->Format();
        plan.info->transmissionMode = plan.net->TransmissionMode();
        if (taken == 0) return nullptr;
        *fibs = static_cast<uint32_t>(taken);
        return buffer->data();
    }
    const size_t taken = plan.stream->Take(perDelivery, buffer, stop_);
    plan.info->format = plan.stream->Format();
    plan.info->transmissionMode = plan.stream->TransmissionMode();
    if (taken == 0) return nullptr;
    *fibs = static_cast<uint32_t>(taken);
    return buffer->data();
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
    counters_.fibsDelivered += fibs;
    ++counters_.deliveries;
    if (plan.config.metered != 1) return 0;
    uint32_t good = 0;
    for (uint32_t i = 0; i < fibs; ++i) good += Crc16Follows(data + i * kFibSize, kFibSize - 2) ? 1 : 0;
    return good;
}

void Player::Run(PlaybackPlan plan) {
    t_onDeliveryThread = true;
    BitErrorInjector injector;
    injector.Reset(plan.config.bitErrorRate, plan.config.seed);
    DeliveryPacer pacer;
    bool paced = false;
    uint32_t pacedFrameSize = 0;
    std::vector<uint8_t> buffer;
    size_t position = 0;
    bool reachedEnd = false;
    while (!stop_.load()) {
        uint32_t fibs = 0;
        int mode = 0;
        size_t next = 0;
        uint64_t allowed = 0, generation = 0;
        bool waited = false;
        if (plan.config.metered == 1 && !WaitForAllowance(&allowed, &generation, &waited)) break;
        // Held until a new run was allowed its FIBs: nothing was delivered
        // since the last run completed, and the new run's start emptied the
        // ring.
        const bool ringEmpty = waited;
        const uint8_t *data = NextFibs(plan, &position, &buffer, &fibs, allowed);
        if (data == nullptr) {
            reachedEnd = !stop_.load();
            break;
        }
        // A stream knows its frame size only once its first FIBs arrived; a
        // change of transmission mode changes it.
        const uint32_t fibsPerFrame = plan.recording ? plan.recording->FibsPerFrameAt(position - fibs, &mode, &next)
                                      : plan.net     ? plan.net->FibsPerFrame()
                                                     : plan.stream->FibsPerFrame();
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
