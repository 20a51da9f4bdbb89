// Keyed lookups beside the record lists: the service by SId, the first
// service holding a sub-channel, and the packet-mode component by SCId.
// The lists, their order and every search order stay as they are; the
// index only answers, in one probe, what the list walk would find first.
//
// The store keeps the index up to date as it adds nodes and moves a
// packet-mode component to another sub-channel (the Note functions below,
// each a few probes: a cold run that adds 190 components does not rebuild
// anything). Every service has its position in the list (its ordinal), so
// that a node added behind a later service never displaces the first one.
// The index is rebuilt from the lists, in list order, only when the store's
// shape number has moved without such a note: a reset, a release, a flip
// of the fast-path switch, or a change the index could not follow. While
// the switch is off, or when the ensemble outgrows the tables (more than
// kIndexServices services or kIndexPackets packet-mode components), the
// index answers nothing and the callers walk the lists. Its tables are
// static (about 60 KiB): nothing is allocated, on the per-FIB path or
// elsewhere.
#pragma once

#include <cstdint>

#include "database/changes.h"

#include "enscan.h"

constexpr unsigned kIndexServices = 256;
constexpr unsigned kIndexPackets = 1024;

// The store's service list head (null without a database): the index
// answers only for searches from it.
extern const ServiceNode *g_dbIndexedHead;


namespace db_index {

struct Slot {
    uint32_t build; // the slot is occupied when this equals the index's build
    uint32_t key;
    void *node;
    uint32_t ordinal; // of the service the node is or belongs to
};

struct SubChSlot {
    uint32_t build;
    uint32_t ordinal;
    ServiceNode *service;
};

// A service's position in the list, found by its address.
struct OrdinalSlot {
    uint32_t build;
    uint32_t ordinal;
    const ServiceNode *service;
};

// Open addressing, at most half full.
constexpr unsigned kServiceSlotBits = 9;
constexpr unsigned kPacketSlotBits = 11;
static_assert((1u << kServiceSlotBits) >= 2 * kIndexServices);
static_assert((1u << kPacketSlotBits) >= 2 * kIndexPackets);
constexpr unsigned kSubChIds = 64;

struct Index {
    uint32_t shape; // g_dbShape at the last build
    uint32_t build; // 0: never built
    bool usable;
    bool uniqueSIds; // no SId is held by two services
    unsigned serviceCount;
    unsigned packetCount;
    ServiceNode *byOrdinal[kIndexServices];
    OrdinalSlot ordinals[1u << kServiceSlotBits];
    Slot services[1u << kServiceSlotBits];
    Slot packets[1u << kPacketSlotBits];
    SubChSlot subCh[kSubChIds];     // first service with an audio, packet or data node
    SubChSlot streamSubCh[kSubChIds]; // first service with an audio or data node
};

extern Index g_index;

bool Rebuild();

// The store's changes that the index follows. A node added moves the shape
// number (DbShapeChanged), a packet-mode node moved is a write
// (DbRecordsChanged); when the index was up to date, each updates it.
// A service linked behind the last one of the list that starts at head.
void NoteServiceAdded(const ServiceNode *head, ServiceNode *service);
// A component node linked behind the last one of its list in service.
void NoteNodeAdded(ServiceNode *service, const StmAudNode *node);
void NoteNodeAdded(ServiceNode *service, const StmDataNode *node);
void NoteNodeAdded(ServiceNode *service, const FIDCNode *node);
void NoteNodeAdded(ServiceNode *service, SCNode *node);
// A packet-mode node whose SubChId has just changed from oldSubChId.
void NotePacketMoved(const SCNode *node, uint8_t oldSubChId);

template <unsigned Bits>
inline unsigned Hash(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - Bits); }

template <unsigned Bits>
inline void *Find(const Slot *table, uint32_t key) {
    for (unsigned i = Hash<Bits>(key);; i = (i + 1) & ((1u << Bits) - 1)) {
        const Slot &slot = table[i];
        if (slot.build != g_index.build) return nullptr;
        if (slot.key == key) return slot.node;
    }
}

} // namespace db_index

// True when the index may answer for a search from this head: it is the
// store's own head, the fast paths are on and the index is up to date.
inline bool DbIndexReady(const ServiceNode *head) {
    using db_index::g_index;
    if (head != g_dbIndexedHead || !head) return false;
    if (g_index.shape != g_dbShape) return db_index::Rebuild();
    return g_index.usable;
}

// Only after DbIndexReady. The first service in list order with the SId.
inline ServiceNode *DbIndexService(uint32_t sid) {
    return static_cast<ServiceNode *>(db_index::Find<db_index::kServiceSlotBits>(db_index::g_index.services, sid));
}

// Only after DbIndexReady. The last service of the list from head, or head
// when the list is empty: where a new service is linked in.
inline ServiceNode *DbIndexLastService(ServiceNode *head) {
    using db_index::g_index;
    return g_index.serviceCount ? g_index.byOrdinal[g_index.serviceCount - 1] : head;
}

// Only after DbIndexReady. True when no two services share an SId, so the
// first service with an SId is the only one.
inline bool DbIndexUniqueSIds() { return db_index::g_index.uniqueSIds; }

// Only after DbIndexReady, for subChId below 64. The first service in list
// order with a stream audio, packet-mode or stream data node in the
// sub-channel (stream: audio or data only), or null.
inline ServiceNode *DbIndexSubChService(uint8_t subChId) {
    const db_index::SubChSlot &slot = db_index::g_index.subCh[subChId];
    return slot.build == db_index::g_index.build ? slot.service : nullptr;
}
inline ServiceNode *DbIndexStreamSubChService(uint8_t subChId) {
    const db_index::SubChSlot &slot = db_index::g_index.streamSubCh[subChId];
    return slot.build == db_index::g_index.build ? slot.service : nullptr;
}

// Only after DbIndexReady. The first packet-mode node with the SCId, in the
// first service that has one, or null.
inline SCNode *DbIndexPacketNode(uint16_t scId) {
    return static_cast<SCNode *>(db_index::Find<db_index::kPacketSlotBits>(db_index::g_index.packets, scId));
}
