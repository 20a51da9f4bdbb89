#include "player.h"

#include <algorithm>
#include <thread>

#include "bit_errors.h"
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

// The FIBs of the next delivery, or null at the end of the input or on stop.
// A delivery never spans the end of a recording that loops.
const uint8_t *Player::NextFibs(PlaybackPlan &plan, size_t *position, std::vector<uint8_t> *buffer,
                                uint32_t *fibs) {
    const uint32_t perDelivery = plan.config.fibsPerDelivery;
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
        *fibs = static_cast<uint32_t>(std::min(wanted, recording.FibCount() - *position));
        const uint8_t *data = recording.fibs.data() + *position * kFibSize;
        *position += *fibs;
        return data;
    }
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

void Player::Deliver(const PlaybackPlan &plan, BitErrorInjector *injector, const uint8_t *data,
                     uint32_t fibs, std::vector<uint8_t> *buffer) {
    const DemodFICCallback callback = plan.callback->load();
    if (callback == nullptr) return; // nobody listens: the tuner plays on regardless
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
        const uint8_t *data = NextFibs(plan, &position, &buffer, &fibs);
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
        if (!SleepUntil(pacer.NextSlot(fibs))) break;
        Deliver(plan, &injector, data, fibs, &buffer);
        pacer.Commit(fibs, std::chrono::steady_clock::now());
        // A flood leaves the other threads (the library's worker among
        // them) their share of a small machine.
        if (plan.config.pace == DEMODSIM_PACE_FLOOD) std::this_thread::yield();
    }
    if (reachedEnd) counters_.finished = 1;
    running_ = false;
}
