// The update operations of the multiplex configuration (FIG 0/1, 0/3, 0/5,
// 0/8, 0/14), defined inline: they run for nearly every FIB, and inlined
// into their decoder an entry's fields stay in registers and no call is
// made per entry. Included through database/update.h.
#pragma once

#include <cstdint>

#include "database/changes.h"
#include "database/entries.h"
#include "database/index.h"
#include "database/node_search.h"
#include "enscan.h"

// Stops at the first service holding the sub-channel: its first stream
// audio node, else all its packet nodes, else its first stream data node.
// FIDC nodes have no sub-channel. The index names that service at once.
inline bool UpdateSubChOrg(ServiceNode *head, const SubChOrgEntry *entry) {
    if (!entry || !head) return false;
    // A copy: the stores below go through byte-sized fields, which the
    // compiler must assume could change the entry.
    const SubChOrgEntry e = *entry;
    auto store = [&e](auto &node) {
        DbStore(node.StartAddr, e.StartAddr);
        DbStore(node.SubChForm, e.SubChForm);
        DbStore(node.OptProtLevel, e.OptProtLevel);
        DbStore(node.TableIndex, e.TableIndex);
        DbStore(node.SubChSize, e.SubChSize);
    };
    auto storeIn = [&](ServiceNode *service) {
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
        return false;
    };
    if (e.SubChId < db_index::kSubChIds && DbIndexReady(head)) {
        ServiceNode *service = DbIndexSubChService(e.SubChId);
        return service && storeIn(service);
    }
    for (ServiceNode *service = head->Next; service; service = service->Next)
        if (storeIn(service)) return true;
    return false;
}

// The first packet node with the SCId, in the first service that has one,
// takes the packet fields. Its SubChId is a key of the index.
inline bool UpdatePacketMode(ServiceNode *head, const PacketModeEntry *entry) {
    if (!entry || !head) return false;
    const PacketModeEntry e = *entry;
    auto store = [&e](SCNode *node) {
        if (node->SubChId != e.SubChId) {
            const uint8_t old = node->SubChId;
            node->SubChId = e.SubChId;
            db_index::NotePacketMoved(node, old);
        }
        DbStore(node->PacketAddr, e.PacketAddr);
        DbStore(node->DSCTy, e.DSCTy);
        DbStore(node->SCCAFlag, e.SCCAFlag);
        DbStore(node->SCCA, e.SCCA);
        DbStore(node->DGFlag, e.DGFlag);
    };
    if (DbIndexReady(head)) {
        SCNode *node = DbIndexPacketNode(e.SCId);
        if (!node) return false;
        store(node);
        return true;
    }
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        for (SCNode *node = service->SCList; node; node = node->Next) {
            if (node->SCId != e.SCId) continue;
            store(node);
            return true;
        }
    }
    return false;
}

// The first node of the entry's form, services in list order.
inline bool UpdateLanguage(ServiceNode *head, const LanguageEntry *entry) {
    if (!entry) return false;
    auto store = [&](auto *node) {
        if (node) DbStore(node->Language, entry->Language);
        return node != nullptr;
    };
    auto hasSCId = [&](const SCNode &node) { return node.SCId == entry->SCId; };
    // In the short form SubChId holds the FIDCId when MscFicFlag is 1.
    auto hasFIDCId = [&](const FIDCNode &node) { return node.FIDCId == entry->SubChId; };
    auto inSubCh = [&](const auto &node) { return node.SubChId == entry->SubChId; };
    auto inStream = [&](ServiceNode *service) {
        return store(FirstNode(service->StmAudList, inSubCh)) || store(FirstNode(service->StmDataList, inSubCh));
    };
    if (entry->MscFicFlag != 1 || entry->LSFlag == 1) {
        if (DbIndexReady(head)) {
            if (entry->LSFlag == 1) return store(DbIndexPacketNode(entry->SCId));
            if (entry->SubChId < db_index::kSubChIds) {
                ServiceNode *service = DbIndexStreamSubChService(entry->SubChId);
                return service && inStream(service);
            }
        }
    }
    for (ServiceNode *service = FirstService(head); service; service = service->Next) {
        bool stored;
        if (entry->LSFlag == 1)
            stored = store(FirstNode(service->SCList, hasSCId));
        else if (entry->MscFicFlag == 1)
            stored = store(FirstNode(service->FIDCList, hasFIDCId));
        else
            stored = inStream(service);
        if (stored) return true;
    }
    return false;
}

// Every matching node of every service with the SId, services in list
// order. Always true.
inline bool UpdateGlobalDef(ServiceNode *head, const GlobalDefEntry *entry) {
    if (!entry || !head) return true;
    const GlobalDefEntry e = *entry;
    auto storeIn = [&e](ServiceNode *service) {
        if (e.LSFlag == 1) {
            for (SCNode *node = service->SCList; node; node = node->Next)
                if (node->SCId == e.SCId) DbStore(node->SCIdS, e.SCIdS);
        } else if (e.MscFicFlag == 1) {
            // In the short form SubChId holds the FIDCId when MscFicFlag is 1.
            for (FIDCNode *node = service->FIDCList; node; node = node->Next)
                if (node->FIDCId == e.SubChId) DbStore(node->SCIdS, e.SCIdS);
        } else {
            // A stream sub-channel may be shared by an audio and a data node.
            for (StmAudNode *node = service->StmAudList; node; node = node->Next)
                if (node->SubChId == e.SubChId) DbStore(node->SCIdS, e.SCIdS);
            for (StmDataNode *node = service->StmDataList; node; node = node->Next)
                if (node->SubChId == e.SubChId) DbStore(node->SCIdS, e.SCIdS);
        }
    };
    // With no SId held twice, the first service with the SId is the only one.
    if (DbIndexReady(head) && DbIndexUniqueSIds()) {
        if (ServiceNode *service = DbIndexService(e.SId)) storeIn(service);
        return true;
    }
    for (ServiceNode *service = head->Next; service; service = service->Next)
        if (service->SId == e.SId) storeIn(service);
    return true;
}

// Every packet node of every service in the sub-channel; true when there
// was one.
inline bool UpdateFECScheme(ServiceNode *head, const FECEntry *entry) {
    if (!entry || !head) return false;
    const FECEntry e = *entry;
    bool stored = false;
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        for (SCNode *node = service->SCList; node; node = node->Next) {
            if (node->SubChId != e.SubChId) continue;
            DbStore(node->FECScheme, e.FECScheme);
            stored = true;
        }
    }
    return stored;
}
