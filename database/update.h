// Update operations: merge one decoded FIG entry into the records it
// belongs to. Each takes the service list head (SetEnsembleLabel the root).
// The only way the decoders write into services and components.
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

// UpdateSubChOrg, UpdatePacketMode, UpdateLanguage, UpdateGlobalDef and
// UpdateFECScheme: inline, in database/update_mci.h (included below).
bool UpdateUserApp(ServiceNode *head, const UserAppEntry *entry);
bool ClearUserAppEntry(UserAppEntry *entry);
bool UpdateProgNum(ServiceNode *head, const ProgNumEntry *entry);
bool UpdateProgType(ServiceNode *head, const ProgTypeEntry *entry);
bool UpdateAnnSupport(ServiceNode *head, const AnnSupportEntry *entry);
bool UpdateAnnSwitch(ServiceNode *head, const AnnSwitchEntry *entry);
uint8_t SetEnsembleLabel(MCI *mci, const EnsLabelEntry *entry);
uint8_t SetServiceLabel(ServiceNode *head, const ServiceLabelEntry *entry);
uint8_t SetComponentLabel(ServiceNode *head, const CompLabelEntry *entry);
uint8_t SetDataServiceLabel(ServiceNode *head, const DataServiceLabelEntry *entry);

#include "database/update_mci.h"
