// Reads a packet capture as it arrives: classic pcap (either byte order,
// micro- or nanosecond times) or pcapng (Section Header, Interface
// Description, Enhanced and Simple Packet Blocks), link types Ethernet
// (with VLAN tags), raw IP, Linux cooked (v1 and v2) and BSD loopback;
// IPv4 or IPv6, then UDP. Every UDP payload that is an EDI AF packet gives
// its FIC; PF fragments go through PFT reassembly first. Other packets are
// passed over; a packet cut by the snap length, or a damaged AF packet, is
// skipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framing/byte_framer.h"
#include "framing/input_report.h"

// True when the first bytes are a pcap or pcapng file header (at the end
// of the input, fewer than four bytes are not).
bool LooksLikePcap(const uint8_t *bytes, size_t size);

class PcapReader final : public ByteFramer {
public:
    // The largest block or record taken; a longer one is damage, and the
    // rest of the capture cannot be framed.
    static constexpr size_t kMaxRecord = 256 * 1024;

    PcapReader();
    ~PcapReader() override;

    void Feed(const uint8_t *bytes, size_t count, FramerOutput *out) override;
    void Finish(FramerOutput *out) override;

    // The UDP payload of one captured link-layer frame, or null when it
    // carries none (*cut: the IP datagram is longer than what was captured).
    static const uint8_t *UdpPayload(const uint8_t *frame, size_t size, uint32_t linkType, size_t *payloadSize,
                                     bool *cut);

    struct Pft;

    size_t BytesHeld() const override { return window_.Held(); }

private:
    void Process(FramerOutput *out);
    bool ReadFileHeader(FramerOutput *out);
    bool ReadClassicRecord(FramerOutput *out);
    bool ReadBlock(FramerOutput *out);
    void Packet(const uint8_t *frame, size_t size, uint32_t linkType, uint64_t offset, FramerOutput *out);
    void Broken(const char *what, FramerOutput *out);

    ByteWindow window_;
    enum class Kind { kUnknown, kClassic, kNg } kind_ = Kind::kUnknown;
    bool bigEndian_ = false;
    bool broken_ = false;
    uint32_t classicLinkType_ = 0;
    std::vector<uint32_t> interfaces_; // pcapng: the link type of each interface of the section
    std::vector<uint32_t> snapLengths_;
    std::unique_ptr<Pft> pft_;
    uint64_t udpPackets_ = 0;
};
