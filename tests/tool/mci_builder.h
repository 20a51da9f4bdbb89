// Builds MCI records in memory, linked as the library links them, for
// tests of the reports on cases the recordings do not carry.
#pragma once

#include <cstdint>
#include <cstring>

#include <enscan.h>

#include "mci_storage.h"

// Fills MCI records by hand so that a test can pass them to code that reads an ensemble. A service
// comes first, since each component is appended to a service node. The Add calls return the new
// node by reference, and the test sets further fields through it, directly or with the free
// functions for labels and sub-channel organisation.
template <size_t N>
void SetLabelBytes(uint8_t (&label)[16], const char (&bytes)[N]) {
    // N includes the literal's closing zero: "Jazz Lounge" has N = 12, so 11 bytes are copied and
    // five spaces remain.
    static_assert(N - 1 <= 16, "a label holds 16 bytes");
    std::memset(label, ' ', sizeof label);
    std::memcpy(label, bytes, N - 1);
}

class MciBuilder {
public:
    MCI &Mci() { return records_.Root(); }

    ServiceNode &AddService(uint32_t sid, bool dataService = false) {
        ServiceNode &s = records_.AppendService();
        s.SId = sid;
        s.PDFlag = dataService ? 1 : 0;
        return s;
    }

    StmAudNode &AddAudio(ServiceNode &s, uint8_t subChId, uint8_t ascty = 63) {
        StmAudNode &n = records_.Append(s, StmAudNode{});
        n.SubChId = subChId;
        n.ASCTy = ascty;
        // Audio is the only component kind whose PSFlag is set here.
        n.PSFlag = 1;
        return n;
    }

    StmDataNode &AddStreamData(ServiceNode &s, uint8_t subChId, uint8_t dscty) {
        StmDataNode &n = records_.Append(s, StmDataNode{});
        n.SubChId = subChId;
        n.DSCTy = dscty;
        return n;
    }

    FIDCNode &AddFidc(ServiceNode &s, uint8_t fidcId, uint8_t dscty) {
        FIDCNode &n = records_.Append(s, FIDCNode{});
        n.FIDCId = fidcId;
        n.DSCTy = dscty;
        return n;
    }

    SCNode &AddPacket(ServiceNode &s, uint16_t scid) {
        SCNode &n = records_.Append(s, SCNode{});
        n.SCId = scid;
        return n;
    }

private:
    MciStorage records_;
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
    n.StartAddr = start;
    n.SubChForm = 1;
    // The level is passed counting from 1 and stored from 0 in the low two bits, below the option:
    // option 0, level 3 gives 2. Levels outside 1 to 4 would spill into the option bits.
    n.OptProtLevel = static_cast<uint8_t>(option << 2 | (level - 1));
    n.SubChSize = size;
}
