// FIG type 0 decoders of the multiplex configuration: ensemble (0/0),
// sub-channels (0/1), services and components (0/2), packet mode (0/3),
// language (0/5), global definition (0/8) and FEC scheme (0/14).
//
// Every entry walk checks that the whole entry lies inside the FIG data
// field before it decodes anything; an entry that does not fit is dropped
// and the FIG ends there.
#include <cstdio>

#include "database/store.h"
#include "database/update.h"
#include "decoder/bitfield.h"
#include "decoder/fig_decoders.h"
#include "trace/debug_trace.h"

namespace {

// Null while no database exists; the decoders then do nothing.
ServiceNode *ServiceList() {
    return DataBase.Mci ? DataBase.ServiceListHead : nullptr;
}

} // namespace

void DecodeFIG0_0(FigView fig, uint8_t) {
    EnsembleEntry *entry = DataBase.Ensemble;
    if (!DataBase.Mci || !entry || !FigHasBytes(fig, 1, 2)) return;
    entry->EId = ReadU16(fig.data + 1);
    DataBase.Mci->EId = entry->EId; // the latest FIG 0/0 wins
}

void DecodeFIG0_1(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    SubChOrgEntry *entry = DataBase.SubChOrg;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len;) {
        if (!FigHasBytes(fig, p, 3)) return;
        const uint8_t *e = fig.data + p;
        const uint8_t longForm = e[2] >> 7;
        const unsigned size = longForm ? 4u : 3u;
        if (!FigHasBytes(fig, p, size)) return;

        entry->SubChId = e[0] >> 2;
        entry->StartAddr = static_cast<uint16_t>(ReadBits(fig, p * 8 + 6, 10));
        entry->SubChForm = longForm;
        if (longForm) {
            entry->OptProtLevel = (e[2] >> 2) & 0x1F; // option and level as one value
            entry->SubChSize = static_cast<uint16_t>(ReadBits(fig, p * 8 + 22, 10));
            entry->TableIndex = 0;
        } else {
            entry->TableIndex = e[2] & 0x3F; // bit 6, the table switch, is dropped
            entry->OptProtLevel = 0;
            entry->SubChSize = 0;
        }
        UpdateSubChOrg(head, entry);
        p += size;
    }
}

namespace {

// One service component description of FIG 0/2, two bytes at c.
void AddComponent(ServiceNode *service, ServiceOrgEntry *entry, const uint8_t *c) {
    entry->TMId = c[0] >> 6;
    entry->PSFlag = (c[1] >> 1) & 1;
    entry->CAFlag = c[1] & 1;
    switch (entry->TMId) {
    case 0: // MSC stream audio
        entry->ASCTy = c[0] & 0x3F;
        entry->SubChId = c[1] >> 2;
        if (!AddStmAudNode(service, entry->SubChId, entry->ASCTy, entry->PSFlag, entry->CAFlag))
            DebugTrace("Fail to Add Stm Aud node\n");
        break;
    case 1: // MSC stream data
        entry->DSCTy = c[0] & 0x3F;
        entry->SubChId = c[1] >> 2;
        AddStmDataNode(service, entry);
        break;
    case 2: // FIDC
        entry->DSCTy = c[0] & 0x3F;
        entry->FIDCId = c[1] >> 2;
        AddFIDCNode(service, entry);
        break;
    default: // MSC packet data: 12-bit SCId across both bytes
        entry->SCId = static_cast<uint16_t>(((c[0] & 0x3F) << 6) | (c[1] >> 2));
        if (!AddSCNode(service, entry)) std::printf("Fail to Add SC node\n");
        break;
    }
}

} // namespace

void DecodeFIG0_2(FigView fig, uint8_t pd) {
    ServiceNode *head = ServiceList();
    ServiceOrgEntry *entry = DataBase.ServiceOrg;
    if (!head || !entry) return;
    const unsigned sidBytes = SIdBytes(pd);
    for (unsigned p = 1; p < fig.len;) {
        if (!FigHasBytes(fig, p, sidBytes + 1)) return;
        const uint8_t numSCs = fig.data[p + sidBytes] & 0x0F;
        const unsigned size = sidBytes + 1 + 2u * numSCs;
        // A service is created with all of its components or not at all: an
        // entry cut short by the end of the FIG is dropped before the lookup.
        if (!FigHasBytes(fig, p, size)) return;

        entry->SId = ReadSId(fig.data + p, pd);
        entry->NumSCs = numSCs;
        // A known service keeps the components of its first entry; a
        // service that could not be created gets none.
        ServiceNode *service = FindService(head, entry->SId);
        if (!service) {
            service = AddService(head, pd, entry->SId, numSCs);
            if (service) {
                const uint8_t *c = fig.data + p + sidBytes + 1;
                for (unsigned i = 0; i < numSCs; ++i, c += 2) AddComponent(service, entry, c);
            }
        }
        p += size;
    }
}

void DecodeFIG0_3(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    PacketModeEntry *entry = DataBase.PacketMode;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len;) {
        if (!FigHasBytes(fig, p, 5)) return;
        const uint8_t *e = fig.data + p;
        const uint8_t sccaFlag = e[1] & 1;
        const unsigned size = sccaFlag ? 7u : 5u;
        if (!FigHasBytes(fig, p, size)) return;

        entry->SCId = static_cast<uint16_t>(ReadBits(fig, p * 8, 12));
        entry->SCCAFlag = sccaFlag;
        entry->DGFlag = e[2] >> 7;
        entry->DSCTy = e[2] & 0x3F;
        entry->SubChId = e[3] >> 2;
        entry->PacketAddr = static_cast<uint16_t>(ReadBits(fig, p * 8 + 30, 10));
        entry->SCCA = sccaFlag ? ReadU16(e + 5) : 0;
        if (!UpdatePacketMode(head, entry)) DebugTrace("SC Not Find\n");
        p += size;
    }
}

void DecodeFIG0_5(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    LanguageEntry *entry = DataBase.Language;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len;) {
        const uint8_t *e = fig.data + p;
        const uint8_t lsFlag = e[0] >> 7;
        const unsigned size = lsFlag ? 3u : 2u;
        if (!FigHasBytes(fig, p, size)) return;

        entry->LSFlag = lsFlag;
        entry->MscFicFlag = (e[0] >> 6) & 1; // reserved in the long form, unused there
        if (lsFlag) {
            entry->SCId = static_cast<uint16_t>(ReadBits(fig, p * 8 + 4, 12));
            entry->Language = e[2];
        } else {
            entry->SubChId = e[0] & 0x3F; // SubChId, or FIDCId with MscFicFlag 1
            entry->Language = e[1];
        }
        UpdateLanguage(head, entry);
        p += size;
    }
}

void DecodeFIG0_8(FigView fig, uint8_t pd) {
    ServiceNode *head = ServiceList();
    GlobalDefEntry *entry = DataBase.GlobalDef;
    if (!head || !entry) return;
    const unsigned sidBytes = SIdBytes(pd);
    for (unsigned p = 1; p < fig.len;) {
        const unsigned q = p + sidBytes;
        if (!FigHasBytes(fig, q, 2)) return;
        const uint8_t extFlag = fig.data[q] >> 7;
        const uint8_t lsFlag = fig.data[q + 1] >> 7;
        const unsigned size = sidBytes + (lsFlag ? 3u : 2u) + extFlag; // + reserved byte
        if (!FigHasBytes(fig, p, size)) return;

        entry->SId = ReadSId(fig.data + p, pd);
        entry->ExtFlag = extFlag;
        entry->SCIdS = fig.data[q] & 0x0F;
        entry->LSFlag = lsFlag;
        if (lsFlag) {
            entry->SCId = static_cast<uint16_t>(ReadBits(fig, (q + 1) * 8 + 4, 12));
        } else {
            entry->MscFicFlag = (fig.data[q + 1] >> 6) & 1;
            entry->SubChId = fig.data[q + 1] & 0x3F; // SubChId, or FIDCId with MscFicFlag 1
        }
        UpdateGlobalDef(head, entry);
        p += size;
    }
}

void DecodeFIG0_14(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    FECEntry *entry = DataBase.FEC;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len; ++p) {
        entry->SubChId = fig.data[p] >> 2;
        entry->FECScheme = fig.data[p] & 3;
        if (UpdateFECScheme(head, entry))
            DebugTrace("Find FECScheme\n");
        else
            DebugTrace("FECScheme is Not Find\n");
    }
}
