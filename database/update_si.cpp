// Service information merged into services and components: user
// applications, programme number and type, announcement support and
// switching.
#include <algorithm>
#include <cstring>

#include "database/node_search.h"
#include "database/update.h"

namespace {

// NumUserApps is kept as signalled (readers take min(NumUserApps, 6)); only
// the first six records are stored. UADataLen is kept as min(UADataLen, 23)
// so that it never leads a reader past UAData; data bytes beyond it keep
// what they held.
template <typename Node>
void StoreUserApps(Node &node, const UserAppEntry &entry) {
    DbStore(node.NumUserApps, entry.NumUserApps);
    const int records = std::min<int>(entry.NumUserApps, kMaxUserAppsInNode);
    for (int i = 0; i < records; ++i) {
        const UserApp &from = entry.UserApps[i];
        UserApp &to = node.UserApps[i];
        const uint8_t dataLen = static_cast<uint8_t>(std::min<int>(from.UADataLen, kMaxUADataLen));
        DbStore(to.UAType, from.UAType);
        DbStore(to.UADataLen, dataLen);
        DbStoreBytes(to.UAData, from.UAData, dataLen);
    }
}

} // namespace

// The first service with the SId whose component with the SCIdS is found
// in the order stream audio, stream data, packet, FIDC.
bool UpdateUserApp(ServiceNode *head, const UserAppEntry *entry) {
    if (!entry) return false;
    auto store = [&](auto &node) { StoreUserApps(node, *entry); };
    const bool only = FirstWithSIdIsOnly(head);
    for (ServiceNode *service = FindService(head, entry->SId); service;
         service = only ? nullptr : NextServiceWithSId(service, entry->SId)) {
        if (FirstWithSCIdS(entry->SCIdS, store, service->StmAudList, service->StmDataList,
                           service->SCList, service->FIDCList))
            return true;
    }
    return false;
}

// The data bytes are left: UADataLen 0 already makes them meaningless.
bool ClearUserAppEntry(UserAppEntry *entry) {
    if (!entry) return false;
    entry->SId = 0;
    entry->SCIdS = 0;
    entry->NumUserApps = 0;
    // Called after every FIG 0/13 entry: unrolled, the 15 records cost two
    // stores each.
#if defined(__GNUC__)
#pragma GCC unroll 15
#endif
    for (UserApp &app : entry->UserApps) {
        app.UAType = 0;
        app.UADataLen = 0;
    }
    return true;
}

bool UpdateProgNum(ServiceNode *head, const ProgNumEntry *entry) {
    if (!entry) return false;
    ServiceNode *service = FindService(head, entry->SId);
    if (!service) return false;
    DbStore(service->ProgNumValid, 1);
    DbStore(service->PNSId, entry->SId);
    DbStore(service->PNum, entry->PNum);
    DbStore(service->ContinuationFlag, entry->ContinuationFlag);
    DbStore(service->UpdateFlag, entry->UpdateFlag);
    DbStore(service->NewSId, entry->NewSId);
    DbStore(service->NewPNum, entry->NewPNum);
    DbStore(service->ProgNumFigHeader, entry->FigHeader);
    static_assert(sizeof(service->ProgNumRaw) == sizeof(entry->Raw));
    DbStoreBytes(service->ProgNumRaw, entry->Raw, sizeof(service->ProgNumRaw));
    return true;
}

bool UpdateProgType(ServiceNode *head, const ProgTypeEntry *entry) {
    if (!entry) return false;
    ServiceNode *service = FindService(head, entry->SId);
    if (!service) return false;
    DbStore(service->ProgTypeValid, 1);
    DbStore(service->PTySId, entry->SId);
    DbStore(service->SDFlag, entry->SDFlag);
    DbStore(service->PTyPSFlag, entry->PSFlag);
    DbStore(service->LFlag, entry->LFlag);
    DbStore(service->CCFlag, entry->CCFlag);
    DbStore(service->Language, entry->Language);
    DbStore(service->IntCode, entry->IntCode);
    DbStore(service->CompCode, entry->CompCode);
    DbStore(service->ProgTypeFigHeader, entry->FigHeader);
    // All 28 bytes; only the entry's 4 to 6 are meaningful.
    static_assert(sizeof(service->ProgTypeRaw) == kProgTypeRawSize);
    DbStoreBytes(service->ProgTypeRaw, entry->Raw, kProgTypeRawSize);
    return true;
}

// AnnSwitches is left alone, so switching state survives a repeated
// cluster list.
bool UpdateAnnSupport(ServiceNode *head, const AnnSupportEntry *entry) {
    if (!entry) return false;
    ServiceNode *service = FindService(head, entry->SId);
    if (!service) return false;
    // NumClusters is kept as min(NumClusters, 23), the ids that fit, so a
    // reader never walks past ClusterIds or AnnSwitches; the raw copy keeps
    // min(NumClusters + 5, 29) bytes, what AnnSupportRaw holds.
    const int clusters = std::min<int>(entry->NumClusters, kMaxClusterIds);
    const int rawBytes = std::min<int>(entry->NumClusters + 5, kAnnSupportRawNodeSize);
    static_assert(sizeof(service->AnnSupportRaw) == kAnnSupportRawNodeSize);
    DbStore(service->AnnSupportValid, 1);
    DbStore(service->ASuSId, entry->SId);
    DbStore(service->ASuFlags, entry->ASuFlags);
    DbStore(service->NumClusters, static_cast<uint8_t>(clusters));
    DbStore(service->AnnSupportFigHeader, entry->FigHeader);
    DbStoreBytes(service->ClusterIds, entry->ClusterIds, clusters);
    DbStoreBytes(service->AnnSupportRaw, entry->Raw, rawBytes);
    return true;
}

// Only the first service, among those with announcement support, that
// lists the cluster; the slot is the cluster's position in its list.
bool UpdateAnnSwitch(ServiceNode *head, const AnnSwitchEntry *entry) {
    if (!entry) return false;
    for (ServiceNode *service = FirstService(head); service; service = service->Next) {
        if (service->AnnSupportValid != 1) continue;
        const int clusters = std::min<int>(service->NumClusters, kMaxClusterIds);
        for (int j = 0; j < clusters; ++j) {
            if (service->ClusterIds[j] != entry->ClusterId) continue;
            AnnSwitch &slot = service->AnnSwitches[j];
            DbStore(slot.Valid, 1);
            DbStore(slot.ASwFlags, entry->ASwFlags);
            DbStore(slot.NewFlag, entry->NewFlag);
            DbStore(slot.RegionFlag, entry->RegionFlag);
            DbStore(slot.SubChId, entry->SubChId);
            DbStore(slot.RegionId, entry->RegionId);
            return true;
        }
    }
    return false;
}
