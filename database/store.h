// The database store: the MCI root record, the service list head and the
// entry records, their life cycle, and finding and adding services and
// component nodes.
#pragma once

#include <cstdint>

#include "database/entries.h"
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
};

extern DataBaseRecords DataBase;

bool FIC_Init();
bool FIC_DeInit();
bool ResetDataBase();
bool FreeDataBaseMemory(ServiceNode *head);

ServiceNode *FindService(ServiceNode *head, uint32_t sid);
ServiceNode *AddService(ServiceNode *head, uint8_t pdFlag, uint32_t sid, uint8_t numSCs);
StmAudNode *AddStmAudNode(ServiceNode *service, uint8_t subChId, uint8_t ascty, uint8_t psFlag,
                          uint8_t caFlag);
StmDataNode *AddStmDataNode(ServiceNode *service, const ServiceOrgEntry *entry);
FIDCNode *AddFIDCNode(ServiceNode *service, const ServiceOrgEntry *entry);
SCNode *AddSCNode(ServiceNode *service, const ServiceOrgEntry *entry);
