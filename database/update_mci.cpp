// Multiplex configuration merged into the component nodes: sub-channel
// organisation, packet mode, language, global definition and FEC scheme.
#include "database/node_search.h"
#include "database/update.h"
#include "database/update_inline.h"

// The loop is ApplySubChOrg (update_inline.h), shared with the FIG 0/1
// decoder.
bool UpdateSubChOrg(ServiceNode *head, const SubChOrgEntry *entry) {
    if (!entry || !head) return false;
    return ApplySubChOrg(head, *entry);
}

bool UpdatePacketMode(ServiceNode *head, const PacketModeEntry *entry) {
    if (!entry || !head) return false;
    return ApplyPacketMode(head, *entry);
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

// Every matching node of every service with the SId (ApplyGlobalDef).
bool UpdateGlobalDef(ServiceNode *head, const GlobalDefEntry *entry) {
    if (!entry) return true;
    if (head) ApplyGlobalDef(head, *entry);
    return true;
}

// Every packet node of every service in the sub-channel (ApplyFECScheme).
bool UpdateFECScheme(ServiceNode *head, const FECEntry *entry) {
    if (!entry || !head) return false;
    return ApplyFECScheme(head, *entry);
}
