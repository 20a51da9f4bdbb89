// STUB: replaced by the database work.
#include "database/update.h"

// Answers each update operation with a fixed failure result, without looking at its arguments. The
// parameters are unnamed and no list is walked, so null pointers are accepted and no service,
// component or entry changes.
bool UpdateSubChOrg(ServiceNode *, const SubChOrgEntry *) { return false; }
bool UpdatePacketMode(ServiceNode *, const PacketModeEntry *) { return false; }
bool UpdateLanguage(ServiceNode *, const LanguageEntry *) { return false; }
bool UpdateGlobalDef(ServiceNode *, const GlobalDefEntry *) { return false; }
bool UpdateUserApp(ServiceNode *, const UserAppEntry *) { return false; }
// Leaves the entry as it was, so SId, NumUserApps and the records keep their values after the
// call.
bool ClearUserAppEntry(UserAppEntry *) { return false; }
bool UpdateFECScheme(ServiceNode *, const FECEntry *) { return false; }
bool UpdateProgNum(ServiceNode *, const ProgNumEntry *) { return false; }
bool UpdateProgType(ServiceNode *, const ProgTypeEntry *) { return false; }
bool UpdateAnnSupport(ServiceNode *, const AnnSupportEntry *) { return false; }
bool UpdateAnnSwitch(ServiceNode *, const AnnSwitchEntry *) { return false; }
// 0 is kLabelNotFound, the same result as for an EId that does not match; EnsLabelValid stays
// unset by this call.
uint8_t SetEnsembleLabel(MCI *, const EnsLabelEntry *) { return 0; }
uint8_t SetServiceLabel(ServiceNode *, const ServiceLabelEntry *) { return 0; }
uint8_t SetComponentLabel(ServiceNode *, const CompLabelEntry *) { return 0; }
uint8_t SetDataServiceLabel(ServiceNode *, const DataServiceLabelEntry *) { return 0; }
