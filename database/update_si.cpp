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

// The first service with the SId takes what store writes into it; false
// when there is none.
template <typename Store>
bool StoreInService(ServiceNode *head, uint32_t sid, Store store) {
    ServiceNode *service = FindService(head, sid);
    if (!service) return false;
    store(*service);
    return true;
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
    const ProgNumEntry &e = *entry;
    return StoreInService(head, e.SId, [&e](ServiceNode &s) {
        DbStoreAll(s.ProgNumValid, 1, s.PNSId, e.SId, s.PNum, e.PNum, s.ContinuationFlag, e.ContinuationFlag,
                   s.UpdateFlag, e.UpdateFlag, s.NewSId, e.NewSId, s.NewPNum, e.NewPNum, s.ProgNumFigHeader,
                   e.FigHeader);
        static_assert(sizeof(s.ProgNumRaw) == sizeof(e.Raw));
        DbStoreBytes(s.ProgNumRaw, e.Raw, sizeof(s.ProgNumRaw));
    });
}

bool UpdateProgType(ServiceNode *head, const ProgTypeEntry *entry) {
    if (!entry) return false;
    const ProgTypeEntry &e = *entry;
    return StoreInService(head, e.SId, [&e](ServiceNode &s) {
        DbStoreAll(s.ProgTypeValid, 1, s.PTySId, e.SId, s.SDFlag, e.SDFlag, s.PTyPSFlag, e.PSFlag, s.LFlag, e.LFlag,
                   s.CCFlag, e.CCFlag, s.Language, e.Language, s.IntCode, e.IntCode, s.CompCode, e.CompCode,
                   s.ProgTypeFigHeader, e.FigHeader);
        // All 28 bytes; only the entry's 4 to 6 are meaningful.
        static_assert(sizeof(s.ProgTypeRaw) == kProgTypeRawSize);
        DbStoreBytes(s.ProgTypeRaw, e.Raw, kProgTypeRawSize);
    });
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
