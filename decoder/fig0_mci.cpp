// FIG type 0 decoders of the multiplex configuration: ensemble (0/0),
// sub-channels (0/1), services and components (0/2), packet mode (0/3),
// language (0/5), global definition (0/8) and FEC scheme (0/14).
//
// Every entry walk checks that the whole entry lies inside the FIG data
// field before it decodes anything; an entry that does not fit is dropped
// and the FIG ends there. Fields are then taken straight from the entry's
// bytes, all of which are known to lie inside the view.
#include <cstdio>

#include "database/store.h"
#include "database/update.h"
#include "database/update_inline.h"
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
    const uint8_t *e = fig.data + 1;
    const uint8_t *const end = fig.data + fig.len;
    // Three bytes tell the form; a long-form entry needs a fourth.
    while (end - e >= 3) {
        // The bytes are read once, before anything is stored: a store to the
        // entry could otherwise be taken to change the FIG's bytes.
        const uint8_t b0 = e[0], b1 = e[1], b2 = e[2];
        const uint8_t longForm = b2 >> 7;
        if (longForm && end - e < 4) return;

        SubChOrgEntry v;
        v.SubChId = b0 >> 2;
        v.StartAddr = static_cast<uint16_t>(((b0 & 0x03) << 8) | b1);
        v.SubChForm = longForm;
        if (longForm) {
            v.OptProtLevel = (b2 >> 2) & 0x1F; // option and level as one value
            v.SubChSize = static_cast<uint16_t>(((b2 & 0x03) << 8) | e[3]);
            v.TableIndex = 0;
        } else {
            v.TableIndex = b2 & 0x3F; // bit 6, the table switch, is dropped
            v.OptProtLevel = 0;
            v.SubChSize = 0;
        }
        entry->SubChId = v.SubChId;
        entry->StartAddr = v.StartAddr;
        entry->SubChForm = v.SubChForm;
        entry->OptProtLevel = v.OptProtLevel;
        entry->TableIndex = v.TableIndex;
        entry->SubChSize = v.SubChSize;
        ApplySubChOrg(head, v); // UpdateSubChOrg without its argument checks
        e += 3 + longForm;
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
    const uint8_t *e = fig.data + 1;
    const uint8_t *const end = fig.data + fig.len;
    while (e < end) {
        if (static_cast<unsigned>(end - e) < sidBytes + 1) return;
        const uint8_t numSCs = e[sidBytes] & 0x0F;
        const unsigned size = sidBytes + 1 + 2u * numSCs;
        // A service is created with all of its components or not at all: an
        // entry cut short by the end of the FIG is dropped before the lookup.
        if (static_cast<unsigned>(end - e) < size) return;

        const uint32_t sid = ReadSId(e, pd);
        entry->SId = sid;
        entry->NumSCs = numSCs;
        // A known service keeps the components of its first entry; a
        // service that could not be created gets none.
        if (!FindServiceBehind(head, sid)) { // FindService, head checked
            ServiceNode *service = AddService(head, pd, sid, numSCs);
            if (service) {
                const uint8_t *c = e + sidBytes + 1;
                for (unsigned i = 0; i < numSCs; ++i, c += 2) AddComponent(service, entry, c);
            }
        }
        e += size;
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

        entry->SCId = static_cast<uint16_t>((e[0] << 4) | (e[1] >> 4));
        entry->SCCAFlag = sccaFlag;
        entry->DGFlag = e[2] >> 7;
        entry->DSCTy = e[2] & 0x3F;
        entry->SubChId = e[3] >> 2;
        entry->PacketAddr = static_cast<uint16_t>(((e[3] & 0x03) << 8) | e[4]);
        entry->SCCA = sccaFlag ? ReadU16(e + 5) : 0;
        if (!ApplyPacketMode(head, *entry)) DebugTrace("SC Not Find\n"); // UpdatePacketMode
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
            entry->SCId = static_cast<uint16_t>(((e[0] & 0x0F) << 8) | e[1]);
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
            entry->SCId = static_cast<uint16_t>(((fig.data[q + 1] & 0x0F) << 8) | fig.data[q + 2]);
        } else {
            entry->MscFicFlag = (fig.data[q + 1] >> 6) & 1;
            entry->SubChId = fig.data[q + 1] & 0x3F; // SubChId, or FIDCId with MscFicFlag 1
        }
        ApplyGlobalDef(head, *entry); // UpdateGlobalDef without its argument checks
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
        if (ApplyFECScheme(head, *entry)) // UpdateFECScheme
            DebugTrace("Find FECScheme\n");
        else
            DebugTrace("FECScheme is Not Find\n");
    }
}
