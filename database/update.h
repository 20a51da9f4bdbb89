// Update operations: merge one decoded FIG entry into the records it
// belongs to. Each takes the service list head (SetEnsembleLabel the root).
#pragma once

#include <cstdint>

#include "database/entries.h"
#include "enscan.h"

// Results of the label operations.
enum : uint8_t {
    kLabelNotFound = 0,
    kLabelStored = 1,
    kLabelAlreadyStored = 2,
};

bool UpdateSubChOrg(ServiceNode *head, const SubChOrgEntry *entry);
bool UpdatePacketMode(ServiceNode *head, const PacketModeEntry *entry);
bool UpdateLanguage(ServiceNode *head, const LanguageEntry *entry);
bool UpdateGlobalDef(ServiceNode *head, const GlobalDefEntry *entry);
bool UpdateUserApp(ServiceNode *head, const UserAppEntry *entry);
bool ClearUserAppEntry(UserAppEntry *entry);
bool UpdateFECScheme(ServiceNode *head, const FECEntry *entry);
bool UpdateProgNum(ServiceNode *head, const ProgNumEntry *entry);
bool UpdateProgType(ServiceNode *head, const ProgTypeEntry *entry);
bool UpdateAnnSupport(ServiceNode *head, const AnnSupportEntry *entry);
bool UpdateAnnSwitch(ServiceNode *head, const AnnSwitchEntry *entry);
uint8_t SetEnsembleLabel(MCI *mci, const EnsLabelEntry *entry);
uint8_t SetServiceLabel(ServiceNode *head, const ServiceLabelEntry *entry);
uint8_t SetComponentLabel(ServiceNode *head, const CompLabelEntry *entry);
uint8_t SetDataServiceLabel(ServiceNode *head, const DataServiceLabelEntry *entry);
