#include "database/index.h"

#include <cstring>

#include "database/fast_paths.h"
#include "database/store.h"

uint32_t g_dbShape = 1;
uint32_t g_dbGeneration = 1;
bool g_dbRepeatUnsafe = false;
uint32_t g_dbRepeatLines = 0;
const ServiceNode *g_dbIndexedHead = nullptr;

namespace db_index {

Index g_index;

namespace {

// Inserts key unless it is there already (the first in list order wins);
// false when it was there.
template <unsigned Bits>
bool InsertFirst(Slot *table, uint32_t key, void *node) {
    for (unsigned i = Hash<Bits>(key);; i = (i + 1) & ((1u << Bits) - 1)) {
        Slot &slot = table[i];
        if (slot.build != g_index.build) {
            slot = Slot{g_index.build, key, node};
            return true;
        }
        if (slot.key == key) return false;
    }
}

void MarkSubCh(SubChSlot *table, uint8_t subChId, ServiceNode *service) {
    if (subChId >= kSubChIds) return;
    SubChSlot &slot = table[subChId];
    if (slot.build != g_index.build) slot = SubChSlot{g_index.build, service};
}

bool Build(const ServiceNode *head) {
    if (!head || !DbFastPathsOn()) return false;
    g_index.uniqueSIds = true;
    unsigned services = 0;
    unsigned packets = 0;
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        if (++services > kIndexServices) return false;
        if (!InsertFirst<kServiceSlotBits>(g_index.services, service->SId, service)) g_index.uniqueSIds = false;
        for (StmAudNode *node = service->StmAudList; node; node = node->Next) {
            MarkSubCh(g_index.subCh, node->SubChId, service);
            MarkSubCh(g_index.streamSubCh, node->SubChId, service);
        }
        for (SCNode *node = service->SCList; node; node = node->Next) {
            if (++packets > kIndexPackets) return false;
            MarkSubCh(g_index.subCh, node->SubChId, service);
            InsertFirst<kPacketSlotBits>(g_index.packets, node->SCId, node);
        }
        for (StmDataNode *node = service->StmDataList; node; node = node->Next) {
            MarkSubCh(g_index.subCh, node->SubChId, service);
            MarkSubCh(g_index.streamSubCh, node->SubChId, service);
        }
    }
    return true;
}

} // namespace

// A new build number empties every table at once; when it wraps the tables
// are cleared, so that no slot of an old build can pass for a new one.
bool Rebuild() {
    if (++g_index.build == 0) {
        std::memset(g_index.services, 0, sizeof g_index.services);
        std::memset(g_index.packets, 0, sizeof g_index.packets);
        std::memset(g_index.subCh, 0, sizeof g_index.subCh);
        std::memset(g_index.streamSubCh, 0, sizeof g_index.streamSubCh);
        g_index.build = 1;
    }
    g_index.shape = g_dbShape;
    g_index.usable = Build(g_dbIndexedHead);
    return g_index.usable;
}

} // namespace db_index
