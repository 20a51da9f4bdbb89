// FIG type 0 decoders of the multiplex configuration: ensemble (0/0),
// sub-channels (0/1), services and components (0/2), packet mode (0/3),
// language (0/5), global definition (0/8) and FEC scheme (0/14). Clauses
// are those of EN 300 401 V1.4.1.
//
// Every entry walk tests that the whole entry lies inside the FIG data
// field before it decodes anything; an entry that does not fit is dropped
// and the FIG ends there. The fields are then read in the order of the
// FIG's table. Each entry is decoded into a local copy and stored into its
// entry record with one assignment, then handed to its update operation.
#include <cstdio>

#include "database/changes.h"
#include "database/store.h"
#include "database/update.h"
#include "decoder/bitfield.h"
#include "decoder/fig_decoders.h"
#include "trace/debug_trace.h"

// Ensemble information, clause 6.4: EId (16 bits); the change flags, the
// alarm flag and the CIF count are not used. The latest FIG 0/0 wins.
void DecodeFIG0_0(FigView fig, uint8_t) {
    FigCursor c = FigCursor::At(fig, 1);
    if (!c.Has(2)) return;
    EnsembleEntry e;
    e.EId = c.U16();
    *DataBase.Ensemble = e;
    DbStore(DataBase.Mci->EId, e.EId);
}

// Basic sub-channel organisation, clause 6.2.1. Entry of 3 bytes (short
// form) or 4 (long form):
//   SubChId 6 | start address 10 | short/long 1 |
//   short: table switch 1 (dropped), table index 6
//   long:  option 3 and protection level 2 (one value), size 10
void DecodeFIG0_1(FigView fig, uint8_t) {
    ServiceNode *const head = ServiceList();
    SubChOrgEntry *const record = DataBase.SubChOrg;
    DbBeginFigKeys();
    for (FigCursor c = FigCursor::At(fig, 1); c.Has(3);) {
        SubChOrgEntry e;
        e.SubChId = static_cast<uint8_t>(c.Bits(6));
        e.StartAddr = static_cast<uint16_t>(c.Bits(10));
        e.SubChForm = static_cast<uint8_t>(c.Bits(1));
        if (e.SubChForm) {
            if (!c.Has(2)) return; // the long form without its fourth byte
            e.OptProtLevel = static_cast<uint8_t>(c.Bits(5));
            e.SubChSize = static_cast<uint16_t>(c.Bits(10));
            e.TableIndex = 0;
        } else {
            c.Bits(1);
            e.TableIndex = static_cast<uint8_t>(c.Bits(6));
            e.OptProtLevel = 0;
            e.SubChSize = 0;
        }
        *record = e;
        DbNoteFigKey(e.SubChId);
        UpdateSubChOrg(head, &e);
    }
}

namespace {

// One service component description of FIG 0/2: TMId 2 | 6 bits by TMId |
// 6 bits by TMId | P/S 1 | CA flag 1. The 12-bit SCId of packet mode runs
// across both 6-bit fields.
void AddComponent(ServiceNode *service, ServiceOrgEntry *entry, FigCursor &c) {
    entry->TMId = static_cast<uint8_t>(c.Bits(2));
    const uint8_t high = static_cast<uint8_t>(c.Bits(6));
    const uint8_t low = static_cast<uint8_t>(c.Bits(6));
    entry->PSFlag = static_cast<uint8_t>(c.Bits(1));
    entry->CAFlag = static_cast<uint8_t>(c.Bits(1));
    switch (entry->TMId) {
    case 0: // MSC stream audio
        entry->ASCTy = high;
        entry->SubChId = low;
        if (!AddStmAudNode(service, entry->SubChId, entry->ASCTy, entry->PSFlag, entry->CAFlag))
            DebugTrace("Fail to Add Stm Aud node\n");
        break;
    case 1: // MSC stream data
        entry->DSCTy = high;
        entry->SubChId = low;
        AddStmDataNode(service, entry);
        break;
    case 2: // FIDC
        entry->DSCTy = high;
        entry->FIDCId = low;
        AddFIDCNode(service, entry);
        break;
    default: // MSC packet data
        entry->SCId = static_cast<uint16_t>((high << 6) | low);
        if (!AddSCNode(service, entry)) std::printf("Fail to Add SC node\n");
        break;
    }
}

} // namespace

// Basic service and service component definition, clause 6.3.1. Entry:
//   SId 16 or 32 (P/D) | local flag 1, CAId 3 (not used) | NumSCs 4 |
//   NumSCs service component descriptions of 2 bytes
// A known service keeps the components of its first entry: the entry is
// passed over whole. A service is created with all of its components or
// not at all, so an entry cut short by the end of the FIG is dropped
// before the lookup; a service that could not be created gets none.
void DecodeFIG0_2(FigView fig, uint8_t pd) {
    ServiceNode *head = ServiceList();
    ServiceOrgEntry *entry = DataBase.ServiceOrg;
    const unsigned sidBytes = SIdBytes(pd);
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(sidBytes + 1)) return;
        const uint32_t sid = c.SId(pd);
        c.Bits(4); // local flag, CAId
        const uint8_t numSCs = static_cast<uint8_t>(c.Bits(4));
        if (!c.Has(2u * numSCs)) return;

        entry->SId = sid;
        entry->NumSCs = numSCs;
        ServiceNode *service = FindService(head, sid) ? nullptr : AddService(head, pd, sid, numSCs);
        if (!service) {
            c.Skip(2u * numSCs);
            continue;
        }
        for (unsigned i = 0; i < numSCs; ++i) AddComponent(service, entry, c);
    }
}

// Service component in packet mode, clause 6.3.2. Entry of 5 or 7 bytes:
//   SCId 12 | reserved 3 | SCCA flag 1 | DG flag 1 | reserved 1 | DSCTy 6 |
//   SubChId 6 | packet address 10 | SCCA 16 (with the SCCA flag only)
void DecodeFIG0_3(FigView fig, uint8_t) {
    ServiceNode *const head = ServiceList();
    PacketModeEntry *const record = DataBase.PacketMode;
    DbBeginFigKeys();
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(5)) return;
        PacketModeEntry e;
        e.SCId = static_cast<uint16_t>(c.Bits(12));
        c.Bits(3);
        e.SCCAFlag = static_cast<uint8_t>(c.Bits(1));
        e.DGFlag = static_cast<uint8_t>(c.Bits(1));
        c.Bits(1);
        e.DSCTy = static_cast<uint8_t>(c.Bits(6));
        e.SubChId = static_cast<uint8_t>(c.Bits(6));
        e.PacketAddr = static_cast<uint16_t>(c.Bits(10));
        e.SCCA = 0;
        if (e.SCCAFlag) {
            if (!c.Has(2)) return; // the SCCA cut off
            e.SCCA = c.U16();
        }
        *record = e;
        DbNoteFigKey(e.SCId);
        if (!UpdatePacketMode(head, &e)) {
            DebugTrace("SC Not Find\n");
            DbRepeatUnsafe(); // a repeat would trace again
        }
    }
}

// Service component language, clause 8.1.2. Entry of 2 or 3 bytes:
//   L/S flag 1 |
//   short: MSC/FIC flag 1 | SubChId or FIDCId 6 | language 8
//   long:  reserved 3 (bit 6 lands in MscFicFlag, unused there) | SCId 12 | language 8
// The form's other fields keep the previous entry's values.
void DecodeFIG0_5(FigView fig, uint8_t) {
    LanguageEntry *entry = DataBase.Language;
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        const uint8_t lsFlag = c.pos[0] >> 7;
        if (!c.Has(lsFlag ? 3 : 2)) return;

        entry->LSFlag = static_cast<uint8_t>(c.Bits(1));
        entry->MscFicFlag = static_cast<uint8_t>(c.Bits(1));
        if (lsFlag) {
            c.Bits(2);
            entry->SCId = static_cast<uint16_t>(c.Bits(12));
        } else {
            entry->SubChId = static_cast<uint8_t>(c.Bits(6));
        }
        entry->Language = c.U8();
        UpdateLanguage(ServiceList(), entry);
    }
}

// Service component global definition, clause 6.3.4. Entry:
//   SId 16 or 32 (P/D) | extension flag 1 | reserved 3 | SCIdS 4 | L/S flag 1 |
//   short: MSC/FIC flag 1 | SubChId or FIDCId 6
//   long:  reserved 3 | SCId 12
//   reserved byte (with the extension flag only)
void DecodeFIG0_8(FigView fig, uint8_t pd) {
    ServiceNode *const head = ServiceList();
    GlobalDefEntry *const record = DataBase.GlobalDef;
    const unsigned sidBytes = SIdBytes(pd);
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(sidBytes + 2)) return;
        // The fields of the other form keep the previous entry's values.
        GlobalDefEntry e = *record;
        e.SId = c.SId(pd);
        e.ExtFlag = static_cast<uint8_t>(c.Bits(1));
        c.Bits(3);
        e.SCIdS = static_cast<uint8_t>(c.Bits(4));
        e.LSFlag = static_cast<uint8_t>(c.Bits(1));
        if (!c.Has((e.LSFlag ? 2u : 1u) + e.ExtFlag)) return; // the entry cut short
        if (e.LSFlag) {
            c.Bits(3);
            e.SCId = static_cast<uint16_t>(c.Bits(12));
        } else {
            e.MscFicFlag = static_cast<uint8_t>(c.Bits(1));
            e.SubChId = static_cast<uint8_t>(c.Bits(6));
        }
        c.Skip(e.ExtFlag);
        *record = e;
        UpdateGlobalDef(head, &e);
    }
}

// FEC sub-channel organisation, clause 6.2.2. Entry of 1 byte:
//   SubChId 6 | FEC scheme 2
// Every entry traces whether a packet-mode component took the scheme. A
// repeat while no record has changed finds the same components, stores
// nothing new and traces the same lines: the dispatch keeps which entries
// found one and prints them again with TraceFIG0_14Repeat.
namespace {
const char *const kFecFound = "Find FECScheme\n";
const char *const kFecNotFound = "FECScheme is Not Find\n";
} // namespace

void DecodeFIG0_14(FigView fig, uint8_t) {
    ServiceNode *const head = ServiceList();
    FECEntry *const record = DataBase.FEC;
    uint32_t found = 0; // bit i: entry i found a component (at most 30 entries)
    uint32_t bit = 1;
    for (FigCursor c = FigCursor::At(fig, 1); c.More(); bit <<= 1) {
        FECEntry e;
        e.SubChId = static_cast<uint8_t>(c.Bits(6));
        e.FECScheme = static_cast<uint8_t>(c.Bits(2));
        *record = e;
        if (UpdateFECScheme(head, &e)) {
            DebugTraceText(kFecFound);
            found |= bit;
        } else {
            DebugTraceText(kFecNotFound);
        }
    }
    DbRepeatLines(found);
}

void TraceFIG0_14Repeat(FigView fig, uint32_t found) {
    for (unsigned i = 1; i < fig.len; ++i, found >>= 1) DebugTraceText(found & 1 ? kFecFound : kFecNotFound);
}
