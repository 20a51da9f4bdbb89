/*
 * Sorts each datagram by its first two bytes: an AF packet is parsed at once, while a PF fragment
 * goes to pft_, whose rebuilt packets then take the same path through AfPacket. Finish flushes
 * what pft_ still holds. packets_ is only the hand-over buffer, emptied on each pass, and frames
 * and notes carry the offset the caller gave.
 */
#include "framing/edi_datagram.h"

#include <string>

#include "framing/edi_af.h"

EdiDatagrams::Kind EdiDatagrams::Take(const uint8_t *payload, size_t size, uint64_t offset, FramerOutput *out) {
    if (size >= 2 && payload[0] == 'A' && payload[1] == 'F') {
        AfPacket(payload, size, offset, out);
        return Kind::kAf;
    }
    if (size >= 2 && payload[0] == 'P' && payload[1] == 'F') {
        pft_.Push(payload, size, &packets_);
        HandOn(offset, out);
        return Kind::kPf;
    }
    return Kind::kOther;
}

void EdiDatagrams::Finish(uint64_t offset, FramerOutput *out) {
    pft_.Flush(&packets_);
    HandOn(offset, out);
}

void EdiDatagrams::HandOn(uint64_t offset, FramerOutput *out) {
    for (const std::vector<uint8_t> &packet : packets_) AfPacket(packet.data(), packet.size(), offset, out);
    packets_.clear();
    const PftStats &pft = pft_.Stats();
    out->counts.pftFragments = pft.fragments;
    out->counts.pftFragmentsLost = pft.fragmentsLost;
    out->counts.pftFragmentsDropped = pft.badFragments + pft.strayFragments;
    out->counts.packetsRebuilt = pft.packetsRecovered;
    out->counts.packetsLost = pft.packetsLost;
    // A packet whose fragments could not make it is a frame lost.
    const uint64_t lost = pft_.Stats().packetsLost;
    // packetsLost is a running total: at 5 with lostCounted_ at 3, only 2 are added and noted, so
    // no loss counts twice.
    if (lost > lostCounted_) {
        const uint64_t now = lost - lostCounted_;
        out->counts.damagedSkipped += now;
        out->Note("input: " + std::to_string(now) + (now == 1 ? " AF packet" : " AF packets") +
                  " lost (too few PF fragments came), at offset " + std::to_string(offset));
        lostCounted_ = lost;
    }
}

void EdiDatagrams::AfPacket(const uint8_t *bytes, size_t size, uint64_t offset, FramerOutput *out) {
    size_t packetSize = 0;
    EdiFic fic;
    const AfResult result = ParseAfPacket(bytes, size, &packetSize, &fic);
    // No later bytes can complete a packet here, so kNeedMore is damage just as kBad is, and the
    // whole payload is skipped whatever packetSize says.
    if (result != AfResult::kFic && result != AfResult::kNoFic) {
        ++out->counts.damagedSkipped;
        if (AfCrcWrong(bytes, size)) ++out->counts.afBadCrc;
        out->counts.bytesSkipped += size;
        out->Note("input: damaged AF packet at offset " + std::to_string(offset) + " skipped");
        return;
    }
    ++afPackets_;
    if (result == AfResult::kFic) out->TakeFrame(fic.fic, fic.fibCount, fic.transmissionMode, offset);
}
