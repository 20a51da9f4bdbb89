// Collects PF fragments (ETSI TS 102 821 clause 7) into AF packets, with
// Reed-Solomon recovery of missing fragments when the packets carry FEC.
//
// Fragments may come in any order, duplicated, with the fragments of
// several packets interleaved, or not at all. A packet is handed out once
// all its fragments are there; a packet with FEC whose fragments stop coming
// is rebuilt from those that came (when enough did) as soon as a second
// fragment of a packet two or more Pseq later arrives, and given up four
// Pseq later. Packets rebuilt together come out in Pseq order.
//
// Stray and forged fragments cost at most their own packet: a packet is
// told by its Pseq and its fields together (a fragment claiming a Pseq with
// other fields is a packet of its own, dropped when the genuine one is
// done); only a packet that already holds a fragment, with a Pseq near the
// last packet done, moves the sequence on (so a lone fragment of a far Pseq
// gives up nothing); and when the bound is reached the packet given up is
// one out of sequence, else the one holding fewest fragments, else the
// oldest.
// At most kMaxPendingPackets incomplete packets are held, each of at most
// kMaxPacketBytes: memory stays bounded whatever arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PftStats {
    uint64_t fragments;        // fragments pushed
    uint64_t badFragments;     // not a PF header, HCRC wrong, absurd sizes, or not matching the packet done of its Pseq
    uint64_t duplicates;       // a fragment already held, or of a packet already handed out or given up
    uint64_t packetsComplete;  // AF packets handed out
    uint64_t packetsRecovered; // of those, rebuilt with FEC
    uint64_t packetsLost;      // given up (near the sequence)
    uint64_t fragmentsLost;    // never came, of the packets handed out or given up near the sequence
    uint64_t strayPackets;     // incomplete packets far from the sequence (stray or forged fragments), dropped
    uint64_t strayFragments;   // the fragments they held
};

class PftReassembler {
public:
    static constexpr size_t kMaxPendingPackets = 8;
    static constexpr uint32_t kMaxFragments = 4096;      // Fcount above this is refused
    static constexpr size_t kMaxPacketBytes = 256 * 1024; // fragment payloads of one packet

    PftReassembler();

    // One PF fragment: a whole UDP payload starting with "PF". Every AF packet
    // completed by it (possibly none) is appended to *afPackets, whole (from
    // "AF" to its CRC).
    void Push(const uint8_t *fragment, size_t size, std::vector<std::vector<uint8_t>> *afPackets);

    // The end of the input: every packet still held is rebuilt when its
    // fragments allow, else given up.
    void Flush(std::vector<std::vector<uint8_t>> *afPackets);

    const PftStats &Stats() const { return stats_; }

private:
    struct Header {
        uint16_t pseq;
        uint32_t findex;
        uint32_t fcount;
        bool fec;
        uint8_t rsk;
        uint8_t rsz;
        size_t plen;
        const uint8_t *payload;
    };
    struct Packet {
        bool used = false;
        uint16_t pseq = 0;
        uint32_t fcount = 0;
        bool fec = false;
        uint8_t rsk = 0;
        uint8_t rsz = 0;
        size_t plen = 0;         // with FEC: every fragment's length
        uint64_t arrival = 0;    // when its first fragment came, for giving up the oldest
        uint32_t received = 0;
        uint32_t triedAt = 0;    // fragments held at the last failed rebuild
        std::vector<uint32_t> offset; // per Findex: start of its payload in bytes, or kAbsent
        std::vector<uint16_t> length;
        std::vector<uint8_t> bytes;   // the payloads in order of arrival
    };

    static bool ParseHeader(const uint8_t *fragment, size_t size, Header *header);
    Packet *Find(const Header &header);
    Packet *Open(const Header &header, std::vector<std::vector<uint8_t>> *afPackets);
    bool Matches(const Packet &packet, const Header &header) const;
    bool NearSequence(uint16_t pseq) const;
    void Done(uint16_t pseq); // a packet of this Pseq was handed out: its rivals go
    bool RecentlyFinished(uint16_t pseq) const;
    void AgeOthers(uint16_t pseq, std::vector<std::vector<uint8_t>> *afPackets);
    bool MayRecover(const Packet &packet) const;
    bool Assemble(Packet &packet, std::vector<uint8_t> *af);
    bool Recover(Packet &packet, std::vector<uint8_t> *af);
    // remember: its Pseq opens no new packet for a while.
    // inSequence: its missing fragments count as lost.
    void Finish(Packet &packet, bool remember = true, bool inSequence = true);
    void Handed(Packet &packet, std::vector<uint8_t> af, bool recovered, std::vector<std::vector<uint8_t>> *afPackets);
    void GiveUp(Packet &packet, std::vector<std::vector<uint8_t>> *afPackets);

    static constexpr int kSequenceWindow = 64; // Pseq this near the last packet done are in sequence

    PftStats stats_{};
    Packet packets_[kMaxPendingPackets];
    bool anyDone_ = false;
    uint16_t lastDone_ = 0;
    uint64_t arrivals_ = 0;
    // Pseq of the packets finished last, so that their late or surplus
    // fragments open no new packet.
    static constexpr size_t kFinishedMemory = 32;
    uint16_t finished_[kFinishedMemory];
    size_t finishedCount_ = 0;
    size_t finishedNext_ = 0;
    std::vector<uint8_t> block_; // scratch of a rebuild
};
