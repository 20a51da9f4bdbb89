// One rule for EDI datagrams, whether they come live over UDP or out of a
// capture: a UDP payload is one AF packet, or one PF fragment that goes
// through PFT reassembly (with Reed-Solomon recovery); the FIC of every AF
// packet it completes is handed on. An AF packet is taken by its own
// length and CRC (bytes after it in the datagram are padding), a damaged
// one is skipped and counted, a change of transmission mode is followed,
// and packets whose fragments could not make them are counted as lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framing/input_report.h"
#include "framing/pft_reassembler.h"

class EdiDatagrams {
public:
    enum class Kind { kAf, kPf, kOther };

    // One UDP payload found at offset in the input (for the log). kOther:
    // neither AF nor PF; nothing was taken or counted (the caller decides
    // whether that is noise or other traffic).
    Kind Take(const uint8_t *payload, size_t size, uint64_t offset, FramerOutput *out);
    // The end of the input: packets still in reassembly are rebuilt when
    // they can be, else counted as lost.
    void Finish(uint64_t offset, FramerOutput *out);

    const PftStats &Pft() const { return pft_.Stats(); }
    uint64_t AfPackets() const { return afPackets_; } // whole AF packets taken, with or without FIC

private:
    void AfPacket(const uint8_t *bytes, size_t size, uint64_t offset, FramerOutput *out);
    void HandOn(uint64_t offset, FramerOutput *out);

    PftReassembler pft_;
    std::vector<std::vector<uint8_t>> packets_; // completed by the last fragment
    uint64_t afPackets_ = 0;
    uint64_t lostCounted_ = 0; // PFT packets lost, already counted as damaged
};
