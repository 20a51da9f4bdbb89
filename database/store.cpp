#include "database/store.h"

#include <cstring>

#include "acquisition/fic_ring.h"
#include "database/db_alloc.h"
#include "trace/debug_trace.h"

DataBaseRecords DataBase;

namespace {

// Allocates a zero-filled record into slot. A record already held (FIC_Init
// called again without FIC_DeInit) is kept, so nothing leaks and the root
// and the head keep their addresses.
template <typename Record>
bool Allocate(Record *&slot) {
    if (!slot) slot = static_cast<Record *>(DbAlloc(sizeof(Record)));
    return slot != nullptr;
}

template <typename Record>
void Release(Record *&slot) {
    DbFree(slot);
    slot = nullptr;
}

// Every byte, reserved ones included: readers rely on them being 0.
template <typename Record>
void ZeroFill(Record *record) {
    std::memset(record, 0, sizeof(Record));
}

// The entry records in their allocation order, each handed to action.
template <typename Action>
bool ForEachEntryRecord(Action action) {
    DataBaseRecords &db = DataBase;
    return action(db.EnsLabel) && action(db.Ensemble) && action(db.SubChOrg) &&
           action(db.ServiceOrg) && action(db.PacketMode) && action(db.Language) &&
           action(db.GlobalDef) && action(db.UserAppInfo) && action(db.FEC) && action(db.ProgNum) &&
           action(db.ProgType) && action(db.AnnSupport) && action(db.AnnSwitchInfo) &&
           action(db.ServiceLabel) && action(db.CompLabel) && action(db.DataServiceLabel);
}

template <typename Node>
void ReleaseList(Node *first) {
    while (first) {
        Node *next = first->Next;
        DbFreeNode(first, sizeof(Node));
        first = next;
    }
}

// The find-or-append rule shared by the four component lists: the first
// node with the key is returned unchanged; otherwise a new zero-filled node,
// filled by fill, is linked behind the last one of service's list, and the
// index is told. On allocation failure the list is left as it was.
template <typename Node, typename HasKey, typename Fill>
Node *FindOrAppend(ServiceNode *service, Node *&first, HasKey hasKey, Fill fill) {
    Node **link = &first;
    for (; *link; link = &(*link)->Next)
        if (hasKey(**link)) return *link;
    Node *node = static_cast<Node *>(DbAllocNode(sizeof(Node)));
    if (!node) {
        DbRepeatUnsafe(); // a repeat would try again
        return nullptr;
    }
    fill(*node);
    *link = node;
    db_index::NoteNodeAdded(service, node);
    return node;
}

// A component node of a service organisation entry (stream data, FIDC,
// packet mode), found by its key field or appended with the key, the flags
// and, where the entry gives it, the data service component type.
template <typename Node, typename Key>
Node *FindOrAppendComponent(ServiceNode *service, Node *&list, Key Node::*keyField, uint32_t key,
                            const ServiceOrgEntry &entry, bool takeDSCTy) {
    const Key value = static_cast<Key>(key);
    return FindOrAppend(
        service, list, [&](const Node &n) { return n.*keyField == value; },
        [&](Node &n) {
            n.*keyField = value;
            if (takeDSCTy) n.DSCTy = entry.DSCTy;
            n.PSFlag = entry.PSFlag;
            n.CAFlag = entry.CAFlag;
        });
}

} // namespace

bool FIC_Init() {
    if (!Allocate(DataBase.Mci)) return false;
    if (!Allocate(DataBase.ServiceListHead)) return false;
    DataBase.Mci->ServiceList = DataBase.ServiceListHead;
    if (!ForEachEntryRecord([](auto *&slot) { return Allocate(slot); })) return false;
    DataBase.Ready = true;
    g_dbIndexedHead = DataBase.ServiceListHead;
    DbShapeReset();
    // Like the records, a ring that already exists is kept.
    if (!FICRing && !CreateFICRingBuffer()) return false;
    DebugTrace("FIC_INIT ready\r\n");
    return true;
}

bool FIC_DeInit() {
    DataBase.Ready = false;
    g_dbIndexedHead = nullptr;
    DbShapeReset();
    // Only the head itself: its services are released by FreeDataBaseMemory.
    Release(DataBase.ServiceListHead);
    ForEachEntryRecord([](auto *&slot) {
        Release(slot);
        return true;
    });
    Release(DataBase.Mci);
    DestroyRingBuffer();
    DbReleaseKeptNodes();
    return true;
}

bool ResetDataBase() {
    const bool allocated = DataBase.Mci && DataBase.ServiceListHead &&
                           ForEachEntryRecord([](auto *slot) { return slot != nullptr; });
    if (!allocated) return false;
    DbShapeReset();
    ZeroFill(DataBase.ServiceListHead);
    ForEachEntryRecord([](auto *slot) {
        ZeroFill(slot);
        return true;
    });
    ZeroFill(DataBase.Mci);
    DataBase.Mci->ServiceList = DataBase.ServiceListHead;
    return true;
}

bool FreeDataBaseMemory(ServiceNode *head) {
    if (!head) return false;
    DbShapeReset();
    ServiceNode *service = head->Next;
    while (service) {
        ServiceNode *next = service->Next;
        ReleaseList(service->StmAudList);
        ReleaseList(service->StmDataList);
        ReleaseList(service->FIDCList);
        ReleaseList(service->SCList);
        DbFreeNode(service, sizeof(ServiceNode));
        service = next;
    }
    head->Next = nullptr;
    return true;
}

ServiceNode *AddService(ServiceNode *head, uint8_t pdFlag, uint32_t sid, uint8_t numSCs) {
    if (!head) return nullptr;
    ServiceNode *service = static_cast<ServiceNode *>(DbAllocNode(sizeof(ServiceNode)));
    if (!service) {
        DbRepeatUnsafe(); // a repeat would try again
        return nullptr;
    }
    service->PDFlag = pdFlag;
    service->SId = sid;
    service->NumSCs = numSCs;
    // The index knows the last service; the walk behind it finds nothing
    // more when it is up to date.
    ServiceNode *last = DbIndexReady(head) ? DbIndexLastService(head) : head;
    while (last->Next) last = last->Next;
    last->Next = service;
    db_index::NoteServiceAdded(head, service);
    return service;
}

StmAudNode *AddStmAudNode(ServiceNode *service, uint8_t subChId, uint8_t ascty, uint8_t psFlag,
                          uint8_t caFlag) {
    if (!service) return nullptr;
    return FindOrAppend(
        service, service->StmAudList, [&](const StmAudNode &n) { return n.SubChId == subChId; },
        [&](StmAudNode &n) {
            n.SubChId = subChId;
            n.ASCTy = ascty;
            n.PSFlag = psFlag;
            n.CAFlag = caFlag;
        });
}

StmDataNode *AddStmDataNode(ServiceNode *service, const ServiceOrgEntry *entry) {
    if (!service || !entry) return nullptr;
    return FindOrAppendComponent(service, service->StmDataList, &StmDataNode::SubChId, entry->SubChId, *entry, true);
}

FIDCNode *AddFIDCNode(ServiceNode *service, const ServiceOrgEntry *entry) {
    if (!service || !entry) return nullptr;
    return FindOrAppendComponent(service, service->FIDCList, &FIDCNode::FIDCId, entry->FIDCId, *entry, true);
}

// Sub-channel, packet-mode and FEC fields stay 0 until FIG 0/1, 0/3 and
// 0/14 fill them.
SCNode *AddSCNode(ServiceNode *service, const ServiceOrgEntry *entry) {
    if (!service || !entry) return nullptr;
    return FindOrAppendComponent(service, service->SCList, &SCNode::SCId, entry->SCId, *entry, false);
}
