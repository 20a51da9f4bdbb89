// PF fragments for the tests of the reassembler, the Reed-Solomon code and
// the network sources: the datagrams of the PFT recording, and a builder of
// fragments with any header.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_support.h"

namespace pft_test {

using driver_test::Bytes;
using driver_test::Crc;
using driver_test::PutBe;
using driver_test::ReadFile;

inline uint32_t Le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The UDP payloads of a classic little-endian pcap of Ethernet/IPv4/UDP
// frames (what tcpdump wrote for the recording).
inline std::vector<Bytes> UdpPayloads(const Bytes &pcap) {
    std::vector<Bytes> payloads;
    size_t at = 24;
    while (at + 16 <= pcap.size()) {
        const size_t captured = Le32(&pcap[at + 8]);
        const uint8_t *frame = &pcap[at + 16];
        at += 16 + captured;
        if (at > pcap.size() || captured < 14 + 20 + 8) break;
        const uint8_t *ip = frame + 14;
        const size_t ipHeader = (ip[0] & 0x0F) * 4u;
        const uint8_t *udp = ip + ipHeader;
        const size_t udpLength = size_t{udp[4]} << 8 | udp[5];
        payloads.emplace_back(udp + 8, udp + udpLength);
    }
    return payloads;
}

// The recording's 3840 datagrams: 16 fragments of each of 240 AF packets,
// in the order they were sent.
inline const std::vector<Bytes> &RecordedFragments() {
    static const std::vector<Bytes> fragments = UdpPayloads(ReadFile(driver_test::CorpusPath("basic-pft.pcap")));
    return fragments;
}

// The first 160 of them: the first 10 AF packets.
inline const std::vector<Bytes> &HeadFragments() {
    static const std::vector<Bytes> fragments = [] {
        const std::vector<Bytes> &all = RecordedFragments();
        return std::vector<Bytes>(all.begin(), all.begin() + static_cast<ptrdiff_t>(std::min<size_t>(all.size(), 160)));
    }();
    return fragments;
}

inline uint16_t Pseq(const Bytes &fragment) { return static_cast<uint16_t>(fragment[2] << 8 | fragment[3]); }
inline uint32_t Findex(const Bytes &fragment) {
    return uint32_t{fragment[4]} << 16 | uint32_t{fragment[5]} << 8 | fragment[6];
}

// The recording's fragments with three of sixteen lost in every packet
// (fragments 3k, 3k+5 and 3k+11, mod 16, of packet k) and the rest of each
// pair of packets (2j and 2j+1) sent together in reverse order.
inline std::vector<Bytes> DamagedRecording() {
    const std::vector<Bytes> &fragments = RecordedFragments();
    const size_t packets = fragments.size() / 16;
    std::vector<Bytes> damaged;
    for (size_t pair = 0; pair + 1 < packets; pair += 2) {
        std::vector<Bytes> window;
        for (size_t p = pair; p < pair + 2; ++p) {
            for (size_t i = 0; i < 16; ++i) {
                const size_t k = (i + 16 - (3 * p) % 16) % 16;
                if (k != 0 && k != 5 && k != 11) window.push_back(fragments[p * 16 + i]);
            }
        }
        damaged.insert(damaged.end(), window.rbegin(), window.rend());
    }
    return damaged;
}

// The payloads (after the 16-byte header with FEC) of one packet's
// fragments, in Findex order.
inline std::vector<Bytes> PacketPayloads(const std::vector<Bytes> &fragments, uint16_t pseq) {
    std::vector<Bytes> payloads(16);
    for (const Bytes &f : fragments)
        if (Pseq(f) == pseq && Findex(f) < 16) payloads[Findex(f)].assign(f.begin() + 16, f.end());
    return payloads;
}

// Bytes [from, from + count) of the block the payloads interleave (byte j
// of fragment i is byte j * Fcount + i).
inline Bytes Deinterleave(const std::vector<Bytes> &payloads, size_t from, size_t count) {
    Bytes out;
    for (size_t p = from; p < from + count; ++p) out.push_back(payloads[p % payloads.size()][p / payloads.size()]);
    return out;
}

struct PfFields {
    uint16_t pseq = 0;
    uint32_t findex = 0;
    uint32_t fcount = 1;
    bool fec = false;
    bool addr = false;
    uint8_t rsk = 0;
    uint8_t rsz = 0;
    int plen = -1; // -1: the payload's size
    bool goodCrc = true;
};

// A PF fragment with the given header fields and payload.
inline Bytes PfFragment(const PfFields &f, const Bytes &payload) {
    Bytes out = {'P', 'F'};
    PutBe(&out, f.pseq, 2);
    PutBe(&out, f.findex, 3);
    PutBe(&out, f.fcount, 3);
    const unsigned plen = f.plen < 0 ? static_cast<unsigned>(payload.size()) : static_cast<unsigned>(f.plen);
    PutBe(&out, (f.fec ? 0x8000u : 0u) | (f.addr ? 0x4000u : 0u) | (plen & 0x3FFF), 2);
    if (f.fec) {
        out.push_back(f.rsk);
        out.push_back(f.rsz);
    }
    if (f.addr) PutBe(&out, 0x12345678, 4);
    PutBe(&out, static_cast<uint16_t>(Crc(out.data(), out.size()) ^ (f.goodCrc ? 0 : 1)), 2);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Re-seals a fragment's header after its fields were changed in place.
inline void ResealHeader(Bytes *fragment, size_t headerBytes) {
    const uint16_t crc = Crc(fragment->data(), headerBytes - 2);
    (*fragment)[headerBytes - 2] = static_cast<uint8_t>(crc >> 8);
    (*fragment)[headerBytes - 1] = static_cast<uint8_t>(crc);
}

} // namespace pft_test
