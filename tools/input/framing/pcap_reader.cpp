/*
 * Unpacks a pcap or pcapng capture as it arrives and hands its UDP payloads to the EDI datagram
 * rule. Feed appends to the window, and Process keeps calling the reader that kind_ selects, which
 * takes one whole header, record or block, or waits for more bytes. Packet then peels the link, IP
 * and UDP headers off a captured frame. Byte order and link types learned from earlier headers
 * decide how later records are read, so the order of the input matters. An impossible length ends
 * the reading for good, because the start of the next record can no longer be found.
 */
#include "framing/pcap_reader.h"

#include <cstring>

#include "framing/edi_datagram.h"

// The UDP payloads go through the same rule as live datagrams.
struct PcapReader::Pft {
    EdiDatagrams datagrams;
};

namespace {

constexpr size_t kClassicHeaderSize = 24;
constexpr size_t kClassicRecordHeaderSize = 16;
constexpr size_t kBlockHeaderSize = 8; // type, total length (and the length again at its end)

constexpr uint32_t kClassicMicro = 0xA1B2C3D4;
constexpr uint32_t kClassicNano = 0xA1B23C4D;
constexpr uint32_t kNgSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kNgByteOrder = 0x1A2B3C4D;
constexpr uint32_t kNgInterface = 1;
constexpr uint32_t kNgSimplePacket = 3;
constexpr uint32_t kNgEnhancedPacket = 6;

constexpr uint32_t kLinkNull = 0;
constexpr uint32_t kLinkEthernet = 1;
constexpr uint32_t kLinkRaw = 101;
constexpr uint32_t kLinkCooked = 113;
constexpr uint32_t kLinkIpv4 = 228;
constexpr uint32_t kLinkIpv6 = 229;
constexpr uint32_t kLinkCooked2 = 276;

uint32_t Be32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t Le32(const uint8_t *p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }
uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

bool ClassicMagic(uint32_t value) { return value == kClassicMicro || value == kClassicNano; }

// The UDP payload of an IP datagram at ip[0..size).
const uint8_t *FromIp(const uint8_t *ip, size_t size, size_t *payloadSize, bool *cut) {
    if (size < 1) return nullptr;
    const unsigned version = ip[0] >> 4;
    const uint8_t *udp = nullptr;
    size_t udpRoom = 0; // captured bytes from the UDP header on
    if (version == 4) {
        if (size < 20) return nullptr;
        const size_t headerSize = size_t{ip[0] & 0x0Fu} * 4;
        const size_t total = Be16(ip + 2);
        // The mask leaves out the don't-fragment bit: 0x4000 passes as a whole datagram, while
        // 0x2000 (more to come) or a nonzero offset does not.
        const bool fragment = (Be16(ip + 6) & 0x3FFF) != 0; // MF or an offset
        if (headerSize < 20 || total < headerSize || ip[9] != 17 || fragment) return nullptr;
        // Tested after protocol and fragment, so a shortened IPv4 packet is reported as cut only
        // when it carried UDP.
        if (total > size) {
            *cut = true;
            return nullptr;
        }
        udp = ip + headerSize;
        // Measured from the IP total length, not the captured size, which leaves out link padding:
        // a total of 36 in 46 captured bytes gives 16 here with a 20-byte header.
        udpRoom = total - headerSize;
    } else if (version == 6) {
        if (size < 40) return nullptr;
        const size_t total = 40 + size_t{Be16(ip + 4)};
        if (total > size) {
            *cut = true;
            return nullptr;
        }
        unsigned next = ip[6];
        size_t at = 40;
        // Hop-by-hop, routing and destination options headers are stepped over.
        while ((next == 0 || next == 43 || next == 60) && at + 8 <= total) {
            next = ip[at];
            // The length byte counts 8-byte units beyond the first 8 bytes, so 0 steps 8 bytes and
            // 2 steps 24.
            at += 8 + size_t{ip[at + 1]} * 8;
        }
        // The last step may have jumped past the packet's end; without this test the subtraction
        // below would wrap.
        if (next != 17 || at > total) return nullptr;
        udp = ip + at;
        udpRoom = total - at;
    } else {
        return nullptr;
    }
    if (udpRoom < 8) return nullptr;
    const size_t udpLength = Be16(udp + 4);
    if (udpLength < 8 || udpLength > udpRoom) return nullptr;
    *payloadSize = udpLength - 8;
    return udp + 8;
}

} // namespace

bool LooksLikePcap(const uint8_t *bytes, size_t size) {
    if (size < 4) return false;
    // The classic magic is tried in both byte orders because the writer's is not known yet. The
    // section header type reads the same either way, so one test is enough.
    return ClassicMagic(Be32(bytes)) || ClassicMagic(Le32(bytes)) || Be32(bytes) == kNgSectionHeader;
}

const uint8_t *PcapReader::UdpPayload(const uint8_t *frame, size_t size, uint32_t linkType, size_t *payloadSize,
                                      bool *cut) {
    *cut = false;
    size_t at = 0;
    unsigned protocol = 0; // an EtherType, or 0 when the IP version tells
    switch (linkType) {
    case kLinkEthernet:
        if (size < 14) return nullptr;
        protocol = Be16(frame + 12);
        at = 14;
        while ((protocol == 0x8100 || protocol == 0x88A8) && size >= at + 4) { // VLAN tags
            // The real EtherType follows the tag's two control bytes: for one tag it is at 16, and
            // the IP header then starts at 18. Stacked tags repeat the step.
            protocol = Be16(frame + at + 2);
            at += 4;
        }
        break;
    case kLinkCooked:
        if (size < 16) return nullptr;
        protocol = Be16(frame + 14);
        at = 16;
        break;
    case kLinkCooked2:
        if (size < 20) return nullptr;
        protocol = Be16(frame);
        at = 20;
        break;
    case kLinkNull:
        at = 4; // the address family, in the capturing host's byte order
        break;
    case kLinkRaw:
    case kLinkIpv4:
    case kLinkIpv6:
        break;
    default:
        return nullptr;
    }
    // The EtherType only rules out frames that are not IP; FromIp tells IPv4 from IPv6 by the
    // version in the first byte.
    if (protocol != 0 && protocol != 0x0800 && protocol != 0x86DD) return nullptr;
    // The null link type sets its offset without a size check, so this keeps size - at from
    // wrapping.
    if (size < at) return nullptr;
    return FromIp(frame + at, size - at, payloadSize, cut);
}

PcapReader::PcapReader() : pft_(std::make_unique<Pft>()) {}
// Defined here, where Pft is a complete type, as the unique_ptr needs to delete it.
PcapReader::~PcapReader() = default;

void PcapReader::Feed(const uint8_t *bytes, size_t count, FramerOutput *out) {
    if (broken_) {
        out->counts.bytesSkipped += count;
        return;
    }
    window_.Append(bytes, count);
    Process(out);
}

void PcapReader::Finish(FramerOutput *out) {
    Process(out);
    // Runs before the tail is consumed, so what reassembly reports carries the offset where whole
    // records ended. It runs for a broken capture too, since packets may still be pending from
    // before the break.
    pft_->datagrams.Finish(window_.Offset(), out);
    const uint64_t left = window_.Size();
    if (left > 0 && !broken_) {
        out->counts.tailBytes += left;
        out->Note("input: the last " + std::to_string(left) + " bytes (an incomplete capture record) are left out");
    }
    window_.Consume(left);
}

// Counts what the window holds as skipped and empties it; Feed adds later bytes to the same count
// without storing them.
void PcapReader::Broken(const char *what, FramerOutput *out) {
    broken_ = true;
    const uint64_t left = window_.Size();
    out->counts.bytesSkipped += left;
    ++out->counts.damagedSkipped;
    out->Note("input: " + std::string(what) + " at offset " + std::to_string(window_.Offset()) +
              "; the rest of the capture is skipped");
    window_.Consume(left);
}

void PcapReader::Process(FramerOutput *out) {
    while (!broken_) {
        bool progressed = false;
        if (kind_ == Kind::kUnknown) progressed = ReadFileHeader(out);
        else if (kind_ == Kind::kClassic) progressed = ReadClassicRecord(out);
        else progressed = ReadBlock(out);
        if (!progressed) return;
    }
}

bool PcapReader::ReadFileHeader(FramerOutput *out) {
    const uint8_t *b = window_.Data();
    if (window_.Size() < 4) return false;
    // Nothing is consumed here: ReadBlock needs these bytes again to learn the section's byte
    // order.
    if (Be32(b) == kNgSectionHeader) {
        kind_ = Kind::kNg;
        return true; // the section header is read as a block
    }
    if (window_.Size() < kClassicHeaderSize) return false;
    // The magic is stored in the writer's byte order, so if it reads correctly as big-endian, all
    // the other header fields are big-endian as well.
    bigEndian_ = ClassicMagic(Be32(b));
    classicLinkType_ = bigEndian_ ? Be32(b + 20) : Le32(b + 20);
    kind_ = Kind::kClassic;
    window_.Consume(kClassicHeaderSize);
    (void)out;
    return true;
}

bool PcapReader::ReadClassicRecord(FramerOutput *out) {
    const uint8_t *b = window_.Data();
    if (window_.Size() < kClassicRecordHeaderSize) return false;
    const uint32_t captured = bigEndian_ ? Be32(b + 8) : Le32(b + 8);
    // Checked before waiting for the record, otherwise a garbled length would have the window grow
    // towards 4 GB.
    if (captured > kMaxRecord) {
        Broken("a capture record of impossible length", out);
        return false;
    }
    if (window_.Size() < kClassicRecordHeaderSize + captured) return false;
    Packet(b + kClassicRecordHeaderSize, captured, classicLinkType_, window_.Offset(), out);
    window_.Consume(kClassicRecordHeaderSize + captured);
    return true;
}

bool PcapReader::ReadBlock(FramerOutput *out) {
    const uint8_t *b = window_.Data();
    // Twelve bytes are the smallest block, and also reach the byte-order magic at offset 8 of a
    // section header.
    if (window_.Size() < kBlockHeaderSize + 4) return false;
    // The section header is recognised before bigEndian_ is consulted, because a new section may
    // switch the byte order.
    const uint32_t type = Be32(b) == kNgSectionHeader ? kNgSectionHeader : (bigEndian_ ? Be32(b) : Le32(b));
    if (type == kNgSectionHeader) {
        // The byte-order magic after the length decides the section's byte order.
        const uint32_t order = Be32(b + 8);
        if (order != kNgByteOrder && Le32(b + 8) != kNgByteOrder) {
            Broken("a pcapng section header without its byte-order magic", out);
            return false;
        }
        bigEndian_ = order == kNgByteOrder;
        // Interface numbers start again from 0 in each section, so the old ones must not be
        // matched by later packets.
        interfaces_.clear();
        snapLengths_.clear();
    }
    const uint32_t length = bigEndian_ ? Be32(b + 4) : Le32(b + 4);
    if (length < kBlockHeaderSize + 4 || length % 4 != 0 || length > kMaxRecord) {
        Broken("a pcapng block of impossible length", out);
        return false;
    }
    if (window_.Size() < length) return false;
    const uint8_t *body = b + kBlockHeaderSize;
    // Leaves out the header and the repeated length at the end: a block of 32 bytes has a body of
    // 20.
    const size_t bodySize = length - kBlockHeaderSize - 4;
    const auto u32 = [&](const uint8_t *p) { return bigEndian_ ? Be32(p) : Le32(p); };
    const auto u16 = [&](const uint8_t *p) { return bigEndian_ ? Be16(p) : Le16(p); };
    // A block of a kind read here whose fields do not hold together is
    // skipped and counted (other kinds of block are passed over).
    const char *malformed = nullptr;
    if (type == kNgInterface) {
        if (bodySize >= 8) {
            interfaces_.push_back(u16(body));
            snapLengths_.push_back(u32(body + 4));
        } else {
            malformed = "an interface description too short";
        }
    } else if (type == kNgEnhancedPacket) {
        const uint32_t interface = bodySize >= 20 ? u32(body) : 0;
        const uint32_t captured = bodySize >= 20 ? u32(body + 12) : 0;
        // The size test comes first, as bodySize - 20 would wrap for a shorter body. The packet
        // bytes start after 20 bytes of fixed fields.
        if (bodySize < 20 || interface >= interfaces_.size() || captured > bodySize - 20)
            malformed = "an enhanced packet block with an unknown interface or a length beyond the block";
        else
            Packet(body + 20, captured, interfaces_[interface], window_.Offset(), out);
    } else if (type == kNgSimplePacket) {
        if (bodySize < 4 || interfaces_.empty()) {
            malformed = "a simple packet block before any interface";
        } else {
            const uint32_t original = u32(body);
            size_t captured = bodySize - 4;
            // The block is padded to a multiple of 4, so an original length of 61 in 64 bytes of
            // data drops 3 bytes of padding. A longer original keeps all the data there is.
            if (original < captured) captured = original;
            Packet(body + 4, captured, interfaces_[0], window_.Offset(), out);
        }
    }
    if (malformed != nullptr) {
        ++out->counts.damagedSkipped;
        out->counts.bytesSkipped += length;
        out->Note("input: " + std::string(malformed) + " at offset " + std::to_string(window_.Offset()) + ", skipped");
    }
    // The length was sound even if the fields were not, so reading goes on at the next block.
    window_.Consume(length);
    return true;
}

void PcapReader::Packet(const uint8_t *frame, size_t size, uint32_t linkType, uint64_t offset, FramerOutput *out) {
    size_t payloadSize = 0;
    bool cut = false;
    const uint8_t *payload = UdpPayload(frame, size, linkType, &payloadSize, &cut);
    if (cut) {
        ++out->counts.damagedSkipped;
        out->counts.bytesSkipped += size;
        out->Note("input: captured packet at offset " + std::to_string(offset) +
                  " cut short by the snap length, skipped");
        return;
    }
    if (payload == nullptr) return; // not UDP: passed over
    // Counts every whole UDP datagram found, before it is known whether it carries EDI.
    ++udpPackets_;
    pft_->datagrams.Take(payload, payloadSize, offset, out); // other UDP traffic is passed over
}
