#include "framing/pft_reassembler.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "framing/crc16.h"
#include "framing/reed_solomon.h"

namespace {

constexpr uint32_t kAbsent = UINT32_MAX;
constexpr size_t kFixedHeaderBytes = 12; // PF, Pseq, Findex, Fcount, FEC/Addr/Plen
constexpr size_t kHcrcBytes = 2;
// A packet with FEC is rebuilt once fragments this many Pseq later arrive,
// and given up at the second distance.
constexpr int kRecoverDistance = 2;
constexpr int kGiveUpDistance = 4;

uint32_t Read24(const uint8_t *p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// How far b lies after a in the 16-bit Pseq sequence (negative: before).
int PseqDistance(uint16_t a, uint16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(b - a));
}

} // namespace

PftReassembler::PftReassembler() : finished_{} {}

bool PftReassembler::ParseHeader(const uint8_t *fragment, size_t size, Header *header) {
    if (fragment == nullptr || size < kFixedHeaderBytes + kHcrcBytes) return false;
    if (fragment[0] != 'P' || fragment[1] != 'F') return false;
    const uint16_t flags = static_cast<uint16_t>((fragment[10] << 8) | fragment[11]);
    const bool fec = (flags & 0x8000) != 0;
    const bool addr = (flags & 0x4000) != 0;
    const size_t headerBytes = kFixedHeaderBytes + (fec ? 2 : 0) + (addr ? 4 : 0) + kHcrcBytes;
    if (size < headerBytes) return false;
    if (!Crc16Follows(fragment, headerBytes - kHcrcBytes)) return false;

    Header h{};
    h.pseq = static_cast<uint16_t>((fragment[2] << 8) | fragment[3]);
    h.findex = Read24(fragment + 4);
    h.fcount = Read24(fragment + 7);
    h.fec = fec;
    h.plen = flags & 0x3FFF;
    h.payload = fragment + headerBytes;
    if (h.fcount == 0 || h.fcount > kMaxFragments || h.findex >= h.fcount) return false;
    if (h.plen == 0 || h.plen > size - headerBytes) return false; // a datagram cut short
    if (fec) {
        h.rsk = fragment[12];
        h.rsz = fragment[13];
        if (h.rsk == 0 || h.rsk > kRsMaxDataBytes) return false;
        // With FEC every fragment has the same length, so this one tells the whole.
        const size_t block = size_t{h.fcount} * h.plen;
        const size_t chunks = block / (h.rsk + kRsParityBytes);
        if (block > kMaxPacketBytes || chunks == 0 || chunks * h.rsk <= h.rsz) return false;
    } else if (h.findex + 1 < h.fcount && size_t{h.fcount} * h.plen > kMaxPacketBytes) {
        return false; // all but the last fragment have this length: it cannot fit
    }
    *header = h;
    return true;
}

PftReassembler::Packet *PftReassembler::Find(const Header &header) {
    for (Packet &packet : packets_)
        if (packet.used && Matches(packet, header)) return &packet;
    return nullptr;
}

bool PftReassembler::Matches(const Packet &packet, const Header &header) const {
    if (packet.pseq != header.pseq || packet.fcount != header.fcount || packet.fec != header.fec) return false;
    if (!packet.fec) return true;
    return packet.rsk == header.rsk && packet.rsz == header.rsz && packet.plen == header.plen;
}

bool PftReassembler::RecentlyFinished(uint16_t pseq) const {
    for (size_t i = 0; i < finishedCount_; ++i)
        if (finished_[i] == pseq) return true;
    return false;
}

PftReassembler::Packet *PftReassembler::Open(const Header &header, std::vector<std::vector<uint8_t>> *afPackets) {
    Packet *slot = nullptr;
    for (Packet &packet : packets_) {
        if (!packet.used) {
            slot = &packet;
            break;
        }
    }
    if (slot == nullptr) {
        // Out of sequence first, then the fewest fragments, then the oldest:
        // strays push out strays, not a packet under way.
        const auto rank = [this](const Packet &p) {
            return std::make_tuple(NearSequence(p.pseq) ? 1 : 0, p.received, p.arrival);
        };
        slot = &packets_[0];
        for (Packet &packet : packets_)
            if (rank(packet) < rank(*slot)) slot = &packet;
        GiveUp(*slot, afPackets);
    }
    Packet &p = *slot;
    p.used = true;
    p.pseq = header.pseq;
    p.fcount = header.fcount;
    p.fec = header.fec;
    p.rsk = header.rsk;
    p.rsz = header.rsz;
    p.plen = header.plen;
    p.arrival = arrivals_++;
    p.received = 0;
    p.triedAt = 0;
    p.offset.assign(header.fcount, kAbsent);
    p.length.assign(header.fcount, 0);
    p.bytes.clear();
    return &p;
}

bool PftReassembler::NearSequence(uint16_t pseq) const {
    const int distance = PseqDistance(lastDone_, pseq);
    return !anyDone_ || (distance <= kSequenceWindow && distance >= -kSequenceWindow);
}

void PftReassembler::Handed(Packet &packet, std::vector<uint8_t> af, bool recovered,
                            std::vector<std::vector<uint8_t>> *afPackets) {
    // Only a whole AF packet (its CRC right) ends its Pseq: one made of
    // forged fragments is handed on (and found damaged there) while the
    // genuine fragments of that Pseq go on gathering.
    const bool whole = af.size() >= 12 && af[0] == 'A' && af[1] == 'F' && Crc16Follows(af.data(), af.size() - 2);
    afPackets->push_back(std::move(af));
    ++stats_.packetsComplete;
    if (recovered) ++stats_.packetsRecovered;
    const uint16_t pseq = packet.pseq;
    Finish(packet, whole, true);
    if (whole) Done(pseq);
}

void PftReassembler::Done(uint16_t pseq) {
    anyDone_ = true;
    lastDone_ = pseq;
    for (Packet &rival : packets_) {
        if (!rival.used || rival.pseq != pseq) continue;
        stats_.badFragments += rival.received; // they did not match the packet of their Pseq
        rival.used = false;
    }
}

void PftReassembler::Finish(Packet &packet, bool remember, bool inSequence) {
    packet.used = false;
    if (inSequence) stats_.fragmentsLost += packet.fcount - packet.received;
    if (!remember) return;
    finished_[finishedNext_] = packet.pseq;
    finishedNext_ = (finishedNext_ + 1) % kFinishedMemory;
    finishedCount_ = std::min(finishedCount_ + 1, kFinishedMemory);
}

// Whether the fragments held can carry the packet: every missing byte is
// an erasure, and the chunks together correct at most 48 each.
bool PftReassembler::MayRecover(const Packet &packet) const {
    if (!packet.fec || packet.received == packet.triedAt) return false;
    const size_t chunks = packet.fcount * packet.plen / (packet.rsk + kRsParityBytes);
    const size_t missing = packet.fcount - packet.received;
    return missing * packet.plen <= chunks * kRsParityBytes;
}

void PftReassembler::GiveUp(Packet &packet, std::vector<std::vector<uint8_t>> *afPackets) {
    std::vector<uint8_t> af;
    if (MayRecover(packet) && Recover(packet, &af)) {
        Handed(packet, std::move(af), true, afPackets);
        return;
    }
    // A lone fragment before any packet was done tells no sequence either.
    const bool near = NearSequence(packet.pseq) && (anyDone_ || packet.received > 1);
    if (near) {
        ++stats_.packetsLost;
    } else {
        ++stats_.strayPackets;
        stats_.strayFragments += packet.received;
    }
    Finish(packet, near, near); // a stray's Pseq is not kept: it would push out those of packets done
}

// Packets older than the fragment's: rebuilt when they can be, given up
// when they are far behind.
void PftReassembler::AgeOthers(uint16_t pseq, std::vector<std::vector<uint8_t>> *afPackets) {
    for (;;) {
        // Lowest Pseq first, so that packets come out in the order they
        // were sent, whatever order their fragments came in.
        Packet *oldest = nullptr;
        for (Packet &packet : packets_) {
            if (!packet.used) continue;
            const int distance = PseqDistance(packet.pseq, pseq);
            const bool due = distance >= kGiveUpDistance || (distance >= kRecoverDistance && MayRecover(packet));
            if (due && (oldest == nullptr || distance > PseqDistance(oldest->pseq, pseq))) oldest = &packet;
        }
        if (oldest == nullptr) return;
        if (PseqDistance(oldest->pseq, pseq) >= kGiveUpDistance) {
            GiveUp(*oldest, afPackets);
            continue;
        }
        std::vector<uint8_t> af;
        if (Recover(*oldest, &af)) {
            Handed(*oldest, std::move(af), true, afPackets);
        } else {
            oldest->triedAt = oldest->received; // try again only with more fragments
        }
    }
}

void PftReassembler::Push(const uint8_t *fragment, size_t size, std::vector<std::vector<uint8_t>> *afPackets) {
    ++stats_.fragments;
    Header header;
    if (!ParseHeader(fragment, size, &header)) {
        ++stats_.badFragments;
        return;
    }
    Packet *packet = Find(header);
    if (packet == nullptr && RecentlyFinished(header.pseq)) {
        ++stats_.duplicates;
        return;
    }
    // Only a packet that already holds a fragment (or is whole in this one),
    // near the sequence, moves it on: a lone stray gives up nothing.
    const bool supported = (packet != nullptr && packet->received > 0) || header.fcount == 1;
    if (supported && NearSequence(header.pseq)) AgeOthers(header.pseq, afPackets);
    if (packet == nullptr) packet = Open(header, afPackets);
    if (packet->offset[header.findex] != kAbsent) {
        ++stats_.duplicates;
        return;
    }
    if (packet->bytes.size() + header.plen > kMaxPacketBytes) {
        ++stats_.badFragments;
        return;
    }
    packet->offset[header.findex] = static_cast<uint32_t>(packet->bytes.size());
    packet->length[header.findex] = static_cast<uint16_t>(header.plen);
    packet->bytes.insert(packet->bytes.end(), header.payload, header.payload + header.plen);
    ++packet->received;
    if (packet->received < packet->fcount) return;

    std::vector<uint8_t> af;
    if (Assemble(*packet, &af)) {
        Handed(*packet, std::move(af), false, afPackets);
        return;
    }
    ++stats_.packetsLost;
    Finish(*packet);
}

void PftReassembler::Flush(std::vector<std::vector<uint8_t>> *afPackets) {
    for (;;) {
        Packet *oldest = nullptr;
        for (Packet &packet : packets_)
            if (packet.used && (oldest == nullptr || PseqDistance(packet.pseq, oldest->pseq) > 0)) oldest = &packet;
        if (oldest == nullptr) return;
        GiveUp(*oldest, afPackets);
    }
}

// All fragments are there.
bool PftReassembler::Assemble(Packet &packet, std::vector<uint8_t> *af) {
    if (packet.fec) return Recover(packet, af); // nothing missing: no decoding is done
    af->clear();
    af->reserve(packet.bytes.size());
    for (uint32_t i = 0; i < packet.fcount; ++i) {
        const uint8_t *payload = packet.bytes.data() + packet.offset[i];
        af->insert(af->end(), payload, payload + packet.length[i]);
    }
    return true;
}

// Undoes the interleaving (byte j of fragment i is byte j * Fcount + i of
// the block of chunks), decodes every chunk with missing bytes as erasures
// and keeps the data bytes, less the padding at the end.
bool PftReassembler::Recover(Packet &packet, std::vector<uint8_t> *af) {
    const size_t fcount = packet.fcount;
    const size_t plen = packet.plen;
    const size_t chunkBytes = packet.rsk + kRsParityBytes;
    const size_t blockBytes = fcount * plen;
    const size_t chunks = blockBytes / chunkBytes;
    block_.assign(blockBytes, 0);
    for (size_t i = 0; i < fcount; ++i) {
        if (packet.offset[i] == kAbsent) continue;
        const uint8_t *payload = packet.bytes.data() + packet.offset[i];
        uint8_t *out = block_.data() + i;
        for (size_t j = 0; j < plen; ++j) out[j * fcount] = payload[j];
    }
    if (packet.received < packet.fcount) {
        uint16_t erasures[kRsParityBytes];
        size_t fragment = 0; // of the chunk's first byte
        for (size_t c = 0; c < chunks; ++c) {
            size_t erased = 0;
            for (size_t o = 0; o < chunkBytes; ++o) {
                if (packet.offset[fragment] == kAbsent) {
                    if (erased == kRsParityBytes) return false;
                    erasures[erased++] = static_cast<uint16_t>(o);
                }
                if (++fragment == fcount) fragment = 0;
            }
            if (erased != 0 && !RsDecode(block_.data() + c * chunkBytes, packet.rsk, erasures, erased))
                return false;
        }
    }
    const size_t dataBytes = chunks * packet.rsk - packet.rsz;
    af->resize(dataBytes);
    size_t written = 0;
    for (size_t c = 0; c < chunks && written < dataBytes; ++c) {
        const size_t take = std::min<size_t>(packet.rsk, dataBytes - written);
        std::memcpy(af->data() + written, block_.data() + c * chunkBytes, take);
        written += take;
    }
    return true;
}
