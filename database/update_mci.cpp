// Multiplex configuration merged into the component nodes: sub-channel
// organisation, packet mode, language, global definition and FEC scheme.
#include "database/node_search.h"
#include "database/update.h"

namespace {

template <typename Node>
void StoreSubChOrg(Node &node, const SubChOrgEntry &entry) {
    node.StartAddr = entry.StartAddr;
    node.SubChForm = entry.SubChForm;
    node.OptProtLevel = entry.OptProtLevel;
    node.TableIndex = entry.TableIndex;
    node.SubChSize = entry.SubChSize;
}

} // namespace

// Stops at the first service holding the sub-channel: its first stream
// audio node, else all its packet nodes, else its first stream data node.
// FIDC nodes have no sub-channel.
bool UpdateSubChOrg(ServiceNode *head, const SubChOrgEntry *entry) {
    if (!entry) return false;
    auto inSubCh = [&](const auto &node) { return node.SubChId == entry->SubChId; };
    auto store = [&](auto &node) { StoreSubChOrg(node, *entry); };
    for (ServiceNode *service = FirstService(head); service; service = service->Next) {
        if (StmAudNode *audio = FirstNode(service->StmAudList, inSubCh)) {
            store(*audio);
            return true;
        }
        if (EveryNode(service->SCList, inSubCh, store) > 0) return true;
        if (StmDataNode *data = FirstNode(service->StmDataList, inSubCh)) {
            store(*data);
            return true;
        }
    }
    return false;
}

bool UpdatePacketMode(ServiceNode *head, const PacketModeEntry *entry) {
    if (!entry) return false;
    auto hasSCId = [&](const SCNode &node) { return node.SCId == entry->SCId; };
    for (ServiceNode *service = FirstService(head); service; service = service->Next) {
        SCNode *node = FirstNode(service->SCList, hasSCId);
        if (!node) continue;
        node->PacketAddr = entry->PacketAddr;
        node->SubChId = entry->SubChId;
        node->DSCTy = entry->DSCTy;
        node->SCCAFlag = entry->SCCAFlag;
        node->SCCA = entry->SCCA;
        node->DGFlag = entry->DGFlag;
        return true;
    }
    return false;
}

bool UpdateLanguage(ServiceNode *head, const LanguageEntry *entry) {
    if (!entry) return false;
    auto store = [&](auto *node) {
        if (node) node->Language = entry->Language;
        return node != nullptr;
    };
    auto hasSCId = [&](const SCNode &node) { return node.SCId == entry->SCId; };
    // In the short form SubChId holds the FIDCId when MscFicFlag is 1.
    auto hasFIDCId = [&](const FIDCNode &node) { return node.FIDCId == entry->SubChId; };
    auto inSubCh = [&](const auto &node) { return node.SubChId == entry->SubChId; };
    for (ServiceNode *service = FirstService(head); service; service = service->Next) {
        bool stored;
        if (entry->LSFlag == 1)
            stored = store(FirstNode(service->SCList, hasSCId));
        else if (entry->MscFicFlag == 1)
            stored = store(FirstNode(service->FIDCList, hasFIDCId));
        else
            stored = store(FirstNode(service->StmAudList, inSubCh)) ||
                     store(FirstNode(service->StmDataList, inSubCh));
        if (stored) return true;
    }
    return false;
}

// Every matching node of every service with the SId: a stream sub-channel
// may be shared by an audio and a data node of one service.
bool UpdateGlobalDef(ServiceNode *head, const GlobalDefEntry *entry) {
    if (!entry) return true;
    auto store = [&](auto &node) { node.SCIdS = entry->SCIdS; };
    auto hasSCId = [&](const SCNode &node) { return node.SCId == entry->SCId; };
    auto hasFIDCId = [&](const FIDCNode &node) { return node.FIDCId == entry->SubChId; };
    auto inSubCh = [&](const auto &node) { return node.SubChId == entry->SubChId; };
    for (ServiceNode *service = FindService(head, entry->SId); service;
         service = NextServiceWithSId(service, entry->SId)) {
        if (entry->LSFlag == 1) {
            EveryNode(service->SCList, hasSCId, store);
        } else if (entry->MscFicFlag == 1) {
            EveryNode(service->FIDCList, hasFIDCId, store);
        } else {
            EveryNode(service->StmAudList, inSubCh, store);
            EveryNode(service->StmDataList, inSubCh, store);
        }
    }
    return true;
}

// Every packet node of every service in the sub-channel.
bool UpdateFECScheme(ServiceNode *head, const FECEntry *entry) {
    if (!entry) return false;
    auto inSubCh = [&](const SCNode &node) { return node.SubChId == entry->SubChId; };
    auto store = [&](SCNode &node) { node.FECScheme = entry->FECScheme; };
    int stored = 0;
    for (ServiceNode *service = FirstService(head); service; service = service->Next)
        stored += EveryNode(service->SCList, inSubCh, store);
    return stored > 0;
}
