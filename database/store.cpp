// STUB: replaced by the database work.
#include "database/store.h"

DataBaseRecords DataBase;

bool FIC_Init() { return false; }
bool FIC_DeInit() { return false; }
bool ResetDataBase() { return false; }
bool FreeDataBaseMemory(ServiceNode *) { return false; }
ServiceNode * FindService(ServiceNode *, uint32_t) { return nullptr; }
ServiceNode * AddService(ServiceNode *, uint8_t, uint32_t, uint8_t) { return nullptr; }
StmAudNode * AddStmAudNode(ServiceNode *, uint8_t, uint8_t, uint8_t, uint8_t) { return nullptr; }
StmDataNode * AddStmDataNode(ServiceNode *, const ServiceOrgEntry *) { return nullptr; }
FIDCNode * AddFIDCNode(ServiceNode *, const ServiceOrgEntry *) { return nullptr; }
SCNode * AddSCNode(ServiceNode *, const ServiceOrgEntry *) { return nullptr; }
