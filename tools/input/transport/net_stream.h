// A network source as a live source of FIBs: tcp://HOST:PORT (the byte
// stream of an EDI output, AF packets back to back, or of an ETI-NI output)
// or udp://[GROUP@][ADDR]:PORT (EDI datagrams, each one AF packet or one PF
// fragment, reassembled with Reed-Solomon recovery). A reader thread of its
// own receives, frames and queues the FIBs; the delivery thread takes them
// as they arrive. The queue is bounded: a source sending faster than the
// run consumes is read at the run's pace (TCP holds the sender back; UDP
// datagrams beyond the socket's buffer are lost, as on any slow receiver).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "source.h"
#include "transport/live_source.h"

class InputMonitor;

struct NetStreamCounts {
    uint64_t bytesReceived = 0;   // TCP bytes, or UDP payload bytes
    uint64_t datagrams = 0;       // UDP only
    uint64_t afPackets = 0;       // whole AF packets taken
    uint64_t damaged = 0;         // AF packets with a wrong CRC or malformed items, skipped
    uint64_t ignored = 0;         // datagrams that are neither AF nor PF
    uint64_t fragments = 0;       // PF fragments received
    uint64_t packetsRecovered = 0; // AF packets rebuilt from incomplete fragments
    uint64_t packetsLost = 0;      // AF packets whose fragments could not make them
};

class NetStream final : public LiveFibSource {
public:
    ~NetStream() override; // lets the reader go and waits for it (a fraction of a second)
    NetStream(const NetStream &) = delete;
    NetStream &operator=(const NetStream &) = delete;

    // Connects (tcp) or starts listening (udp) and waits until the first
    // FIBs are framed, all within timeoutMs. On failure answers a
    // kInputError... code and one line in *problem: a malformed address
    // (kInputErrorArgument), a server that cannot be reached or a port that
    // cannot be listened on (kInputErrorConnect), nothing recognisable in
    // time or the stream closed first (kInputErrorNoData), a stream that is
    // neither EDI nor ETI (kInputErrorFormat). The framing (frames used,
    // damaged ones and bytes skipped, resynchronisations, one line a skip)
    // is reported to monitor as it goes, as for a file or standard input;
    // for datagrams a packet whose fragments could not make it counts as a
    // damaged frame, a datagram that is neither AF nor PF as bytes skipped.
    static int Open(const std::string &address, uint32_t timeoutMs, std::shared_ptr<NetStream> *stream,
                    std::string *problem, std::shared_ptr<InputMonitor> monitor = nullptr);

    // As ByteStream: waits for a delivery's worth of FIBs (fibsPerDelivery,
    // or one frame's worth for 0), the end of the stream, or stop; moves up
    // to that many into *out and answers how many (0: ended or stopped).
    size_t Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop);
    NetStreamCounts Counts() const;
    // Why the stream ended, once it has (empty while it runs).
    std::string EndReason() const;

    struct Shared;

private:
    NetStream() = default;
    LiveSourceState &Live() const override;
    std::shared_ptr<Shared> shared_;
    std::thread reader_;
};
