// Builds MCI records in memory, linked as the library links them, for
// tests of the reports on cases the recordings do not carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>

#include <enscan.h>

// Supplies zeroed records and helpers that fill in their labels and sub-channel organisation. A
// caller adds a service first, hands the returned reference to the component methods, and may set
// further fields through the references those return. The builder owns the nodes, so it must
// outlive every use of the linked records.
template <size_t N>
void SetLabelBytes(uint8_t (&label)[16], const char (&bytes)[N]) {
    // N counts the literal's terminator, which is not copied: "Jazz Lounge" gives 12, so 11 bytes
    // and 5 spaces.
    static_assert(N - 1 <= 16, "a label holds 16 bytes");
    std::memset(label, ' ', sizeof label);
    std::memcpy(label, bytes, N - 1);
}

class MciBuilder {
public:
    MciBuilder() {
        mci_.ServiceList = &head_;
    }
    // The nodes are linked by address, so a copy would still point into the builder it came from.
    MciBuilder(const MciBuilder &) = delete;
    MciBuilder &operator=(const MciBuilder &) = delete;

    MCI &Mci() { return mci_; }

    ServiceNode &AddService(uint32_t sid, bool dataService = false) {
        ServiceNode &s = services_.emplace_back();
        s.SId = sid;
        s.PDFlag = dataService ? 1 : 0;
        ServiceNode *last = &head_;
        while (last->Next) last = last->Next;
        last->Next = &s;
        return s;
    }

    StmAudNode &AddAudio(ServiceNode &s, uint8_t subChId, uint8_t ascty = 63) {
        StmAudNode &n = Append(audio_, s.StmAudList);
        n.SubChId = subChId;
        n.ASCTy = ascty;
        n.PSFlag = 1;
        return n;
    }

    StmDataNode &AddStreamData(ServiceNode &s, uint8_t subChId, uint8_t dscty) {
        StmDataNode &n = Append(data_, s.StmDataList);
        n.SubChId = subChId;
        n.DSCTy = dscty;
        return n;
    }

    FIDCNode &AddFidc(ServiceNode &s, uint8_t fidcId, uint8_t dscty) {
        FIDCNode &n = Append(fidc_, s.FIDCList);
        n.FIDCId = fidcId;
        n.DSCTy = dscty;
        return n;
    }

    SCNode &AddPacket(ServiceNode &s, uint16_t scid) {
        SCNode &n = Append(packet_, s.SCList);
        n.SCId = scid;
        return n;
    }

private:
    template <typename Node>
    static Node &Append(std::deque<Node> &store, Node *&first) {
        // A deque leaves its elements in place when it grows at the end; in a vector the links and
        // the returned references could dangle.
        Node &n = store.emplace_back();
        // Following the address of the link makes the empty list no special case: the first node
        // is written into first itself.
        Node **link = &first;
        while (*link) link = &(*link)->Next;
        *link = &n;
        return n;
    }

    MCI mci_{};
    ServiceNode head_{};
    std::deque<ServiceNode> services_;
    std::deque<StmAudNode> audio_;
    std::deque<StmDataNode> data_;
    std::deque<FIDCNode> fidc_;
    std::deque<SCNode> packet_;
};

// Sub-channel organisation in the form FIG 0/1 stores it.
template <typename Node>
void SetShortForm(Node &n, uint16_t start, uint8_t tableIndex) {
    n.StartAddr = start;
    n.SubChForm = 0;
    n.TableIndex = tableIndex;
}

template <typename Node>
void SetLongForm(Node &n, uint16_t start, uint8_t option, uint8_t level, uint16_t size) {
    // The level is passed counting from 1 and stored counting from 0 in the low two bits: option
    // 0, level 3 gives 2; option 1, level 4 gives 7.
    n.StartAddr = start;
    n.SubChForm = 1;
    n.OptProtLevel = static_cast<uint8_t>(option << 2 | (level - 1));
    n.SubChSize = size;
}
