// The database store: the MCI root record, the service list head and the
// entry records, their life cycle, and finding and adding services and
// component nodes.
#pragma once

#include <cstdint>

#include "database/entries.h"
#include "database/index.h"
#include "enscan.h"

// Every record the store owns; all null while no database exists.
struct DataBaseRecords {
    MCI *Mci;
    ServiceNode *ServiceListHead;
    EnsLabelEntry *EnsLabel;
    EnsembleEntry *Ensemble;
    SubChOrgEntry *SubChOrg;
    ServiceOrgEntry *ServiceOrg;
    PacketModeEntry *PacketMode;
    LanguageEntry *Language;
    GlobalDefEntry *GlobalDef;
    UserAppEntry *UserAppInfo;
    FECEntry *FEC;
    ProgNumEntry *ProgNum;
    ProgTypeEntry *ProgType;
    AnnSupportEntry *AnnSupport;
    AnnSwitchEntry *AnnSwitchInfo;
    ServiceLabelEntry *ServiceLabel;
    CompLabelEntry *CompLabel;
    DataServiceLabelEntry *DataServiceLabel;
    bool Ready; // every record above exists: set by FIC_Init, cleared by FIC_DeInit
};

extern DataBaseRecords DataBase;

// The FIG dispatch decodes nothing while this is false, so the decoders and
// the operations they call may take every record as present.
inline bool DataBaseReady() { return DataBase.Ready; }

// The service list head the decoders hand to the operations. Never null
// while the dispatch decodes (DataBaseReady); saying so lets the compiler
// drop the operations' own null tests from the decoders' entry loops.
inline ServiceNode *ServiceList() {
    ServiceNode *head = DataBase.ServiceListHead;
#if defined(__GNUC__)
    if (!head) __builtin_unreachable();
#endif
    return head;
}

bool FIC_Init();
bool FIC_DeInit();
bool ResetDataBase();
bool FreeDataBaseMemory(ServiceNode *head);

// The first service behind the node given (the head, or a service to go
// on from it) whose SId equals sid; null when there is none.
inline ServiceNode *FindService(ServiceNode *head, uint32_t sid) {
    if (!head) return nullptr;
    if (DbIndexReady(head)) return DbIndexService(sid);
    for (ServiceNode *service = head->Next; service; service = service->Next)
        if (service->SId == sid) return service;
    return nullptr;
}

ServiceNode *AddService(ServiceNode *head, uint8_t pdFlag, uint32_t sid, uint8_t numSCs);
StmAudNode *AddStmAudNode(ServiceNode *service, uint8_t subChId, uint8_t ascty, uint8_t psFlag,
                          uint8_t caFlag);
StmDataNode *AddStmDataNode(ServiceNode *service, const ServiceOrgEntry *entry);
FIDCNode *AddFIDCNode(ServiceNode *service, const ServiceOrgEntry *entry);
SCNode *AddSCNode(ServiceNode *service, const ServiceOrgEntry *entry);
