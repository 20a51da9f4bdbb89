// The loops of the update operations that run for nearly every FIB, as
// inline functions: the decoders of FIG 0/1 and 0/2 call them directly, so
// that an entry's fields stay in registers and no call is made per entry.
// The out-of-line operations (FindService, UpdateSubChOrg) are these same
// loops behind their argument checks. Lists are still searched linearly
// from their start on every call.
#pragma once

#include <cstdint>

#include "database/entries.h"
#include "enscan.h"

// The first service behind head with the SId, or null. head is not null.
inline ServiceNode *FindServiceBehind(ServiceNode *head, uint32_t sid) {
    for (ServiceNode *service = head->Next; service; service = service->Next)
        if (service->SId == sid) return service;
    return nullptr;
}

// UpdateSubChOrg for a head that is not null. Stops at the first service
// holding the sub-channel: its first stream audio node, else all its packet
// nodes, else its first stream data node. FIDC nodes have no sub-channel.
inline bool ApplySubChOrg(ServiceNode *head, const SubChOrgEntry &from) {
    // A copy: the stores below go through byte-sized fields, which the
    // compiler must assume could change the entry.
    const SubChOrgEntry e = from;
    auto store = [&e](auto &node) {
        node.StartAddr = e.StartAddr;
        node.SubChForm = e.SubChForm;
        node.OptProtLevel = e.OptProtLevel;
        node.TableIndex = e.TableIndex;
        node.SubChSize = e.SubChSize;
    };
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        for (StmAudNode *audio = service->StmAudList; audio; audio = audio->Next) {
            if (audio->SubChId == e.SubChId) {
                store(*audio);
                return true;
            }
        }
        bool packet = false;
        for (SCNode *sc = service->SCList; sc; sc = sc->Next) {
            if (sc->SubChId != e.SubChId) continue;
            store(*sc);
            packet = true;
        }
        if (packet) return true;
        for (StmDataNode *data = service->StmDataList; data; data = data->Next) {
            if (data->SubChId == e.SubChId) {
                store(*data);
                return true;
            }
        }
    }
    return false;
}

// UpdatePacketMode for a head that is not null: the first packet node with
// the SCId, in the first service that has one, takes the packet fields.
inline bool ApplyPacketMode(ServiceNode *head, const PacketModeEntry &from) {
    const PacketModeEntry e = from;
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        for (SCNode *node = service->SCList; node; node = node->Next) {
            if (node->SCId != e.SCId) continue;
            node->PacketAddr = e.PacketAddr;
            node->SubChId = e.SubChId;
            node->DSCTy = e.DSCTy;
            node->SCCAFlag = e.SCCAFlag;
            node->SCCA = e.SCCA;
            node->DGFlag = e.DGFlag;
            return true;
        }
    }
    return false;
}

// UpdateFECScheme for a head that is not null: every packet node of every
// service in the sub-channel; true when there was one.
inline bool ApplyFECScheme(ServiceNode *head, const FECEntry &from) {
    const FECEntry e = from;
    bool stored = false;
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        for (SCNode *node = service->SCList; node; node = node->Next) {
            if (node->SubChId != e.SubChId) continue;
            node->FECScheme = e.FECScheme;
            stored = true;
        }
    }
    return stored;
}

// UpdateGlobalDef for a head that is not null: every matching node of
// every service with the SId, services in list order.
inline void ApplyGlobalDef(ServiceNode *head, const GlobalDefEntry &from) {
    const GlobalDefEntry e = from;
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        if (service->SId != e.SId) continue;
        if (e.LSFlag == 1) {
            for (SCNode *node = service->SCList; node; node = node->Next)
                if (node->SCId == e.SCId) node->SCIdS = e.SCIdS;
        } else if (e.MscFicFlag == 1) {
            // In the short form SubChId holds the FIDCId when MscFicFlag is 1.
            for (FIDCNode *node = service->FIDCList; node; node = node->Next)
                if (node->FIDCId == e.SubChId) node->SCIdS = e.SCIdS;
        } else {
            // A stream sub-channel may be shared by an audio and a data node.
            for (StmAudNode *node = service->StmAudList; node; node = node->Next)
                if (node->SubChId == e.SubChId) node->SCIdS = e.SCIdS;
            for (StmDataNode *node = service->StmDataList; node; node = node->Next)
                if (node->SubChId == e.SubChId) node->SCIdS = e.SCIdS;
        }
    }
}
