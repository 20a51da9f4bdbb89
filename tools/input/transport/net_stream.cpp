#include "transport/net_stream.h"

#include <chrono>
#include <mutex>

#include "framing/edi_datagram.h"
#include "framing/input_framer.h"
#include "framing/input_report.h"
#include "input_codes.h"
#include "transport/fib_queue.h"
#include "transport/input_monitor.h"
#include "transport/net_socket.h"

namespace {

// How often the reader looks whether it has been let go.
constexpr uint32_t kPollMs = 50;
constexpr size_t kReceiveBuffer = 65536;

// Frames what a socket gives: the bytes of a TCP stream (through the
// framers the files use), or UDP datagrams one by one. Either way the
// FIBs, the counts of what was used and skipped and the skip lines gather
// in one FramerOutput, as for a file or standard input.
class NetFraming {
public:
    explicit NetFraming(bool datagrams) : datagrams_(datagrams) {}

    void Feed(const uint8_t *bytes, size_t count, std::vector<uint8_t> *fibs) {
        const uint64_t offset = counts.bytesReceived;
        counts.bytesReceived += count;
        if (datagrams_) {
            Datagram(bytes, count, offset);
            out_.counts.bytesRead = counts.bytesReceived;
        } else {
            stream_.Feed(bytes, count, &out_);
        }
        TakeOutput(fibs);
    }

    void Finish(std::vector<uint8_t> *fibs) {
        if (datagrams_) edi_.Finish(counts.bytesReceived, &out_);
        else stream_.Finish(&out_);
        TakeOutput(fibs);
    }

    int Format() const { return format_; }
    int TransmissionMode() const { return out_.transmissionMode; }
    uint32_t FibsPerFrame() const { return out_.fibsPerFrame; }
    bool Rejected() const { return !rejection_.empty(); }
    const std::string &Rejection() const { return rejection_; }
    // The framing as the driver reports it: 1 format known, -1 rejected, 0 still looking.
    int State() const { return Rejected() ? -1 : format_ != kInputFormatNone ? 1 : 0; }
    FramerOutput &Output() { return out_; }

    NetStreamCounts counts;

private:
    // Moves the FIBs out; the counts and the skip lines stay for the monitor.
    void TakeOutput(std::vector<uint8_t> *fibs) {
        fibs->insert(fibs->end(), out_.fibs.begin(), out_.fibs.end());
        out_.fibs.clear();
        if (datagrams_) {
            const PftStats &pft = edi_.Pft();
            if (format_ == kInputFormatNone && out_.counts.framesUsed > 0) format_ = kInputFormatEdi;
            counts.afPackets = edi_.AfPackets();
            counts.damaged = out_.counts.damagedSkipped;
            counts.fragments = pft.fragments;
            counts.packetsRecovered = pft.packetsRecovered;
            counts.packetsLost = pft.packetsLost;
        } else {
            format_ = stream_.Format();
            counts.afPackets = format_ == kInputFormatEdi ? out_.counts.framesUsed : 0;
            counts.damaged = out_.counts.damagedSkipped;
            if (stream_.Rejected() && rejection_.empty()) rejection_ = stream_.RejectionText();
        }
    }

    // One datagram, by the rule captures follow too; what is neither AF
    // nor PF is noise on an EDI port.
    void Datagram(const uint8_t *bytes, size_t count, uint64_t offset) {
        ++counts.datagrams;
        if (edi_.Take(bytes, count, offset, &out_) != EdiDatagrams::Kind::kOther) return;
        ++counts.ignored;
        out_.counts.bytesSkipped += count;
        out_.Note("input: a datagram of " + std::to_string(count) + " bytes at byte " + std::to_string(offset) +
                  " is neither an AF packet nor a PF fragment, skipped");
    }

    bool datagrams_;
    int format_ = kInputFormatNone;
    std::string rejection_;
    InputFramer stream_; // TCP
    FramerOutput out_;
    EdiDatagrams edi_;   // UDP
};

} // namespace

// The queue as for standard input: a reader far ahead of delivery waits.
struct NetStream::Shared : LiveSourceState {
    // Guarded by mutex:
    bool ended = false;
    bool rejected = false;
    bool anyBytes = false;
    std::string endReason;
    NetStreamCounts counts;
};

namespace {

void ReadSocket(std::shared_ptr<NetStream::Shared> shared, std::unique_ptr<NetSocket> socket, bool datagrams) {
    NetFraming framing(datagrams);
    std::vector<uint8_t> buffer(kReceiveBuffer);
    std::vector<uint8_t> fibs;
    std::string reason;
    for (;;) {
        if (!shared->queue.WaitForRoom()) break;
        const NetSocket::Wait wait = socket->WaitReadable(kPollMs);
        if (wait == NetSocket::Wait::kTimeout) continue;
        long got = -1;
        if (wait == NetSocket::Wait::kData) got = socket->Receive(buffer.data(), buffer.size(), &reason);
        else reason = "the socket failed";
        if (got == NetSocket::kNothingYet) continue;
        if (got == 0 && !datagrams) reason = "the server closed the connection";
        if (got == 0 && datagrams) continue; // an empty datagram
        fibs.clear();
        if (got > 0) framing.Feed(buffer.data(), static_cast<size_t>(got), &fibs);
        else framing.Finish(&fibs);
        if (framing.Rejected()) reason = "neither EDI nor ETI-NI: " + framing.Rejection();
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->format = framing.Format();
            shared->transmissionMode = framing.TransmissionMode();
            shared->counts = framing.counts;
            shared->anyBytes = shared->anyBytes || got > 0;
            shared->rejected = framing.Rejected();
        }
        FramerOutput &out = framing.Output();
        shared->queue.Push(fibs, out.changes, out.counts.fibsUsed - fibs.size() / 32, framing.FibsPerFrame());
        out.changes.clear();
        const bool last = got <= 0 || framing.Rejected();
        shared->monitor->Publish(&framing.Output(), framing.State(), last);
        if (last) break;
    }
    socket->Close();
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->ended = true;
        shared->endReason = reason.empty() ? "the source was closed" : reason;
    }
    shared->monitor->Publish(&framing.Output(), framing.State(), true);
    shared->queue.End();
}

} // namespace

NetStream::~NetStream() {
    shared_->queue.Abandon();
    if (reader_.joinable()) reader_.join();
}

int NetStream::Open(const std::string &text, uint32_t timeoutMs, std::shared_ptr<NetStream> *stream,
                    std::string *problem, std::shared_ptr<InputMonitor> monitor) {
    NetAddress address;
    if (!ParseNetAddress(text, &address, problem)) return kInputErrorArgument;
    const auto start = std::chrono::steady_clock::now();
    auto socket = std::make_unique<NetSocket>();
    const bool datagrams = address.kind == NetAddress::Kind::kUdp;
    const bool ready = datagrams ? socket->BindUdp(address, timeoutMs, problem)
                                 : socket->ConnectTcp(address.host, address.port, timeoutMs, problem);
    if (!ready) return kInputErrorConnect;

    std::shared_ptr<NetStream> opened(new NetStream);
    opened->shared_ = std::make_shared<Shared>();
    opened->shared_->monitor = monitor ? std::move(monitor) : std::make_shared<InputMonitor>();
    try {
        opened->reader_ = std::thread(ReadSocket, opened->shared_, std::move(socket), datagrams);
    } catch (...) {
        return kInputErrorMemory;
    }
    Shared &s = *opened->shared_;
    if (s.queue.WaitForFirst(start + std::chrono::milliseconds(timeoutMs))) {
        *stream = std::move(opened);
        return kInputOk;
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::string what = datagrams ? "datagrams" : "bytes";
    int code = kInputErrorNoData;
    if (s.rejected) {
        *problem = s.endReason;
        code = kInputErrorFormat;
    } else if (s.ended) {
        *problem = s.endReason + " before any EDI or ETI-NI frame came";
    } else if (!s.anyBytes) {
        *problem = "nothing arrived within " + std::to_string(timeoutMs) + " ms";
    } else if (datagrams && s.counts.fragments > 0 && s.counts.afPackets == 0) {
        // Fragments came, but never enough of one packet.
        *problem = std::to_string(s.counts.datagrams) + " datagrams arrived within " + std::to_string(timeoutMs) +
                   " ms: EDI PFT fragments (" + std::to_string(s.counts.fragments) +
                   ") that could not be rebuilt into any AF packet";
    } else {
        *problem = std::to_string(datagrams ? s.counts.datagrams : s.counts.bytesReceived) + " " + what +
                   " arrived within " + std::to_string(timeoutMs) + " ms, but no FIC in EDI or ETI-NI among them";
    }
    lock.unlock();
    return code; // the reader is let go as opened goes
}

size_t NetStream::Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop) {
    return shared_->queue.Take(fibsPerDelivery, out, stop);
}

LiveSourceState &NetStream::Live() const { return *shared_; }

NetStreamCounts NetStream::Counts() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->counts;
}

std::string NetStream::EndReason() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->ended ? shared_->endReason : std::string();
}
