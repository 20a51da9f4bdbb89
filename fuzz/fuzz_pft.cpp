// The PFT reassembler (and through it the Reed-Solomon decoder) on an
// arbitrary sequence of datagrams. Each record of the input is
// flags (1) | length (2, big-endian) | datagram; flag bit 0 makes the
// harness write a correct HCRC into the datagram first, so that mutations
// reach the reassembly and not only the header check. Every AF packet
// handed out must stay within the packet bound, and the counters must
// agree with what came out.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crc16.h"
#include "pft_reassembler.h"

namespace {

void SealHeader(std::vector<uint8_t> *datagram) {
    if (datagram->size() < 12) return;
    const uint8_t flags = (*datagram)[10];
    const size_t header = 12 + ((flags & 0x80) ? 2 : 0) + ((flags & 0x40) ? 4 : 0);
    if (datagram->size() < header + 2) return;
    const uint16_t crc = Crc16Ccitt(datagram->data(), header);
    (*datagram)[header] = static_cast<uint8_t>(crc >> 8);
    (*datagram)[header + 1] = static_cast<uint8_t>(crc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PftReassembler reassembler;
    std::vector<std::vector<uint8_t>> packets;
    uint64_t pushed = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t flags = data[at];
        const size_t length = size_t{data[at + 1]} << 8 | data[at + 2];
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        // A copy of exactly the datagram's size, so that ASan sees any read past it.
        std::vector<uint8_t> datagram(data + at, data + at + take);
        at += take;
        if (flags & 1) SealHeader(&datagram);
        reassembler.Push(datagram.data(), datagram.size(), &packets);
        ++pushed;
    }
    reassembler.Flush(&packets);
    const PftStats &stats = reassembler.Stats();
    if (stats.fragments != pushed || stats.packetsComplete != packets.size()) std::abort();
    if (stats.packetsRecovered > stats.packetsComplete) std::abort();
    for (const auto &af : packets)
        if (af.empty() || af.size() > PftReassembler::kMaxPacketBytes) std::abort();
    return 0;
}
