/*
 * Receives EDI or ETI-NI from a network socket on a thread of its own and queues the FIBs for a
 * consumer. Open starts ReadSocket and waits for the first FIBs; the thread passes what it
 * receives through NetFraming and publishes FIBs, format and counts in Shared, from which Take
 * removes them. One mutex guards Shared, and one condition variable serves both the reader waiting
 * for room and the callers waiting for FIBs. Destroying the NetStream raises abandoned and joins
 * the reader.
 */
#include "net_stream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "demodsim.h"
#include "edi_af.h"
#include "eti_frame.h"
#include "input_framer.h"
#include "input_report.h"
#include "net_socket.h"
#include "pft_reassembler.h"

namespace {

// As for standard input: a reader far ahead of delivery waits.
constexpr size_t kMaxQueuedFibs = 32768;
// How often the reader looks whether it has been let go.
constexpr uint32_t kPollMs = 50;
// No UDP payload is longer than this, so a datagram is not cut short by the buffer.
constexpr size_t kReceiveBuffer = 65536;

// Frames what a socket gives: the bytes of a TCP stream (through the
// framers the files use), or UDP datagrams one by one.
class NetFraming {
public:
    explicit NetFraming(bool datagrams) : datagrams_(datagrams) {}

    void Feed(const uint8_t *bytes, size_t count, std::vector<uint8_t> *fibs) {
        counts.bytesReceived += count;
        if (datagrams_) {
            Datagram(bytes, count, fibs);
            return;
        }
        stream_.Feed(bytes, count, &out_);
        TakeStreamOutput(fibs);
    }

    void Finish(std::vector<uint8_t> *fibs) {
        if (!datagrams_) {
            stream_.Finish(&out_);
            TakeStreamOutput(fibs);
            return;
        }
        // Packets that Flush still yields take the same path as those completed by Push, so their
        // FIBs and counts are not lost at the end.
        std::vector<std::vector<uint8_t>> packets;
        pft_.Flush(&packets);
        for (const auto &af : packets) AfPacket(af.data(), af.size(), fibs);
        Update();
    }

    int Format() const { return format_; }
    int TransmissionMode() const { return mode_; }
    uint32_t FibsPerFrame() const { return fibsPerFrame_; }
    bool Rejected() const { return !rejection_.empty(); }
    const std::string &Rejection() const { return rejection_; }

    NetStreamCounts counts;

private:
    void Reject(const std::string &why) {
        // The first reason stays; later calls do not replace it.
        if (rejection_.empty()) rejection_ = why;
    }

    void TakeStreamOutput(std::vector<uint8_t> *fibs) {
        fibs->insert(fibs->end(), out_.fibs.begin(), out_.fibs.end());
        // out_ is reused by the next Feed, so FIBs left here would be handed over twice.
        out_.fibs.clear();
        std::string lines;
        out_.log.TakeInto(&lines); // the skip lines are not kept: the counts tell
        format_ = stream_.Format();
        mode_ = out_.transmissionMode;
        fibsPerFrame_ = out_.fibsPerFrame;
        // Assigned rather than added, because out_ keeps its counts between calls. For ETI the AF
        // count stays 0.
        counts.afPackets = format_ == DEMODSIM_FORMAT_EDI ? out_.counts.framesUsed : 0;
        counts.damaged = out_.counts.damagedSkipped;
        if (stream_.Rejected()) Reject(stream_.RejectionText());
    }

    void Update() {
        const PftStats &pft = pft_.Stats();
        counts.fragments = pft.fragments;
        counts.packetsRecovered = pft.packetsRecovered;
        counts.packetsLost = pft.packetsLost;
    }

    // One whole AF packet: its FIC, when it carries one.
    bool AfPacket(const uint8_t *bytes, size_t size, std::vector<uint8_t> *fibs) {
        size_t packetSize = 0;
        EdiFic fic;
        const AfResult result = ParseAfPacket(bytes, size, &packetSize, &fic);
        // A packet without a FIC is still a good one: it counts as an AF packet but adds no FIBs.
        if (result != AfResult::kFic && result != AfResult::kNoFic) {
            ++counts.damaged;
            return false;
        }
        ++counts.afPackets;
        if (result == AfResult::kFic) {
            // The first FIC fixes the mode, 0 meaning none seen yet. After a mode 1 packet, one of
            // mode 3 adds no FIBs and counts both as an AF packet and as damaged.
            if (mode_ != 0 && fic.transmissionMode != mode_) {
                ++counts.damaged; // a delivery's FIB count cannot change mid-stream
                return true;
            }
            format_ = DEMODSIM_FORMAT_EDI;
            mode_ = fic.transmissionMode;
            fibsPerFrame_ = fic.fibCount;
            fibs->insert(fibs->end(), fic.fic, fic.fic + fic.fibCount * kFibSize);
        }
        return true;
    }

    void Datagram(const uint8_t *bytes, size_t count, std::vector<uint8_t> *fibs) {
        ++counts.datagrams;
        // The first two bytes choose the path: PF is a fragment for the reassembler, AF a whole
        // packet. The length test comes first so that a one-byte datagram is not read past its
        // end; it counts as ignored.
        if (count >= 2 && bytes[0] == 'P' && bytes[1] == 'F') {
            std::vector<std::vector<uint8_t>> packets;
            pft_.Push(bytes, count, &packets);
            for (const auto &af : packets) AfPacket(af.data(), af.size(), fibs);
            Update();
        } else if (count >= 2 && bytes[0] == 'A' && bytes[1] == 'F') {
            AfPacket(bytes, count, fibs);
        } else {
            ++counts.ignored;
        }
    }

    bool datagrams_;
    int format_ = DEMODSIM_FORMAT_NONE;
    int mode_ = 0;
    uint32_t fibsPerFrame_ = 0;
    // Empty means not rejected. Only the TCP path sets it; over UDP, unknown datagrams are counted
    // and reading goes on.
    std::string rejection_;
    InputFramer stream_; // TCP
    FramerOutput out_;
    PftReassembler pft_; // UDP
};

} // namespace

// Owned jointly by the NetStream and its reader thread. Every field is read and written under
// mutex once the thread runs.
struct NetStream::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> queue; // FIB bytes; those before head are taken
    size_t head = 0;
    bool ended = false;
    bool abandoned = false;
    int format = 0;
    int transmissionMode = 0;
    uint32_t fibsPerFrame = 0;
    // A running total that Take does not lower, so Open can tell that FIBs have come.
    uint64_t fibsFramed = 0;
    bool rejected = false;
    bool anyBytes = false;
    std::string endReason;
    NetStreamCounts counts;

    // Call with mutex held. With 320 bytes in queue and head at 96, 7 FIBs remain.
    size_t QueuedFibs() const { return (queue.size() - head) / kFibSize; }
};

namespace {

void ReadSocket(std::shared_ptr<NetStream::Shared> shared, std::unique_ptr<NetSocket> socket, bool datagrams) {
    NetFraming framing(datagrams);
    std::vector<uint8_t> buffer(kReceiveBuffer);
    std::vector<uint8_t> fibs;
    std::string reason;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            // Room is checked before receiving, not after, so the queue can pass the bound by what
            // one receive yields. The lock is released before the socket wait, so Take is not held
            // up by a quiet network.
            shared->changed.wait(lock, [&] { return shared->abandoned || shared->QueuedFibs() < kMaxQueuedFibs; });
            if (shared->abandoned) break;
        }
        const NetSocket::Wait wait = socket->WaitReadable(kPollMs);
        // Back to the top, where abandoned is looked at: this is what lets the destructor's join
        // return soon on a silent socket.
        if (wait == NetSocket::Wait::kTimeout) continue;
        // Stays -1 when the wait failed, which leads to Finish and the end of the loop just as a
        // failed receive does.
        long got = -1;
        if (wait == NetSocket::Wait::kData) got = socket->Receive(buffer.data(), buffer.size(), &reason);
        else reason = "the socket failed";
        if (got == 0 && !datagrams) reason = "the server closed the connection";
        if (got == 0 && datagrams) continue; // an empty datagram
        fibs.clear();
        if (got > 0) framing.Feed(buffer.data(), static_cast<size_t>(got), &fibs);
        else framing.Finish(&fibs);
        if (framing.Rejected()) reason = "neither EDI nor ETI-NI: " + framing.Rejection();
        {
            // FIBs, frame size and counts go out under one lock, so a waiter sees them agree. This
            // also comes before the break below, so the FIBs from Finish are queued before ended
            // is set.
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->queue.insert(shared->queue.end(), fibs.begin(), fibs.end());
            shared->fibsFramed += fibs.size() / kFibSize;
            shared->format = framing.Format();
            shared->transmissionMode = framing.TransmissionMode();
            shared->fibsPerFrame = framing.FibsPerFrame();
            shared->counts = framing.counts;
            shared->anyBytes = shared->anyBytes || got > 0;
            shared->rejected = framing.Rejected();
        }
        shared->changed.notify_all();
        if (got <= 0 || framing.Rejected()) break;
    }
    socket->Close();
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->ended = true;
        shared->endReason = reason.empty() ? "the source was closed" : reason;
    }
    shared->changed.notify_all();
}

} // namespace

NetStream::~NetStream() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Set under the mutex, so a reader between testing its condition and falling asleep cannot
        // miss the wake-up.
        shared_->abandoned = true;
    }
    shared_->changed.notify_all();
    if (reader_.joinable()) reader_.join();
}

int NetStream::Open(const std::string &text, uint32_t timeoutMs, std::shared_ptr<NetStream> *stream,
                    std::string *problem) {
    NetAddress address;
    if (!ParseNetAddress(text, &address, problem)) return DEMODSIM_E_ARGUMENT;
    // Taken before connecting, so one timeout covers both steps: of 5000 ms, a connect that takes
    // 2000 leaves 3000 for the first FIB.
    const auto start = std::chrono::steady_clock::now();
    auto socket = std::make_unique<NetSocket>();
    const bool datagrams = address.kind == NetAddress::Kind::kUdp;
    const bool ready = datagrams ? socket->BindUdp(address, problem)
                                 : socket->ConnectTcp(address.host, address.port, timeoutMs, problem);
    if (!ready) return DEMODSIM_E_CONNECT;

    std::shared_ptr<NetStream> opened(new NetStream);
    opened->shared_ = std::make_shared<Shared>();
    try {
        opened->reader_ = std::thread(ReadSocket, opened->shared_, std::move(socket), datagrams);
    } catch (...) {
        return DEMODSIM_E_MEMORY;
    }
    Shared &s = *opened->shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait_until(lock, start + std::chrono::milliseconds(timeoutMs),
                         [&] { return s.fibsFramed > 0 || s.ended; });
    // Tested before ended: a short stream that has already closed still opens, and its queued FIBs
    // can be taken.
    if (s.fibsFramed > 0) {
        lock.unlock();
        *stream = std::move(opened);
        return DEMODSIM_OK;
    }
    const std::string what = datagrams ? "datagrams" : "bytes";
    int code = DEMODSIM_E_NODATA;
    if (s.rejected) {
        *problem = s.endReason;
        code = DEMODSIM_E_FORMAT;
    } else if (s.ended) {
        *problem = s.endReason + " before any EDI or ETI-NI frame came";
    } else if (!s.anyBytes) {
        *problem = "nothing arrived within " + std::to_string(timeoutMs) + " ms";
    } else {
        *problem = std::to_string(datagrams ? s.counts.datagrams : s.counts.bytesReceived) + " " + what +
                   " arrived within " + std::to_string(timeoutMs) + " ms, but no FIC in EDI or ETI-NI among them";
    }
    lock.unlock();
    return code; // the reader is let go as opened goes
}

size_t NetStream::Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop) {
    Shared &s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // Evaluated again at each wake-up, because the frame size is 0 until the reader has published
    // one.
    const auto wanted = [&]() -> size_t { return fibsPerDelivery != 0 ? fibsPerDelivery : s.fibsPerFrame; };
    s.changed.wait(lock, [&] {
        // The reader pauses at the bound, so waiting for more could last forever: a delivery of
        // 40000 FIBs starts once 32768 are queued. After the end, whatever is left will do.
        return stop.load() || s.ended || (wanted() != 0 && s.QueuedFibs() >= std::min(wanted(), kMaxQueuedFibs));
    });
    if (stop.load()) return 0;
    // May be fewer than wanted after the end, and 0 once the queue is drained. With no frame size
    // known, everything queued is taken.
    const size_t fibs = std::min(s.QueuedFibs(), wanted() != 0 ? wanted() : s.QueuedFibs());
    const auto first = s.queue.begin() + static_cast<ptrdiff_t>(s.head);
    out->assign(first, first + static_cast<ptrdiff_t>(fibs * kFibSize));
    s.head += fibs * kFibSize;
    // Taken bytes are erased only when they make up half the queue, so the rest is not moved at
    // each call. Of 960 bytes, a head at 96 stays; at 480 the front half goes.
    if (s.head >= s.queue.size() / 2) {
        s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<ptrdiff_t>(s.head));
        s.head = 0;
    }
    lock.unlock();
    s.changed.notify_all(); // the reader may be waiting for room
    return fibs;
}

void NetStream::WakeWaiters() {
    { std::lock_guard<std::mutex> lock(shared_->mutex); }
    shared_->changed.notify_all();
}

int NetStream::Format() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->format;
}

int NetStream::TransmissionMode() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->transmissionMode;
}

uint32_t NetStream::FibsPerFrame() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->fibsPerFrame;
}

NetStreamCounts NetStream::Counts() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->counts;
}

std::string NetStream::EndReason() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Empty while the reader still runs.
    return shared_->ended ? shared_->endReason : std::string();
}
