// The keyed lookups' tables: built from the lists when the store's shape
// moved without a note, and kept up to date by the store's notes of nodes
// added and packet-mode components moved.
#include "database/index.h"

#include <cstdint>
#include <cstring>

#include "database/fast_paths.h"
#include "database/store.h"

uint32_t g_dbShape = 1;
bool g_dbWritten = false;
uint32_t g_dbResets = 0;
bool g_dbRepeatUnsafe = false;
uint32_t g_dbRepeatLines = 0;
uint32_t g_dbKindGenerations[kDbFigKinds];
uint32_t g_dbKeyStamps[kDbKeyKinds][kDbKeys];
uint64_t g_dbKindsTouched = 0;
uint16_t g_dbFigKeys[kDbMaxFigKeys];
unsigned g_dbFigKeyCount = 0;
const ServiceNode *g_dbIndexedHead = nullptr;

namespace db_index {

Index g_index;

} // namespace db_index

void DbRestartShape() {
    g_dbShape = 1;
    db_index::g_index.shape = 0;
}

namespace db_index {

namespace {

// Inserts key unless it is there already; a node of an earlier service
// (a lower ordinal) takes the place of a later one's, so that the slot
// holds the first in list order whatever order the nodes came in. False
// when the key was there.
template <unsigned Bits>
bool InsertFirst(Slot *table, uint32_t key, void *node, uint32_t ordinal) {
    for (unsigned i = Hash<Bits>(key);; i = (i + 1) & ((1u << Bits) - 1)) {
        Slot &slot = table[i];
        if (slot.build != g_index.build) {
            slot = Slot{g_index.build, key, node, ordinal};
            return true;
        }
        if (slot.key == key) {
            if (ordinal < slot.ordinal) {
                slot.node = node;
                slot.ordinal = ordinal;
            }
            return false;
        }
    }
}

inline uint32_t AddressKey(const ServiceNode *service) {
    const uint64_t address = reinterpret_cast<uintptr_t>(service);
    return static_cast<uint32_t>(address >> 4) ^ static_cast<uint32_t>(address >> 32);
}

// The service whose ordinal was last asked for or given: FIG 0/2 adds the
// components of a service one after the other.
OrdinalSlot lastOrdinal;

void InsertOrdinal(const ServiceNode *service, uint32_t ordinal) {
    constexpr unsigned mask = (1u << kServiceSlotBits) - 1;
    for (unsigned i = Hash<kServiceSlotBits>(AddressKey(service));; i = (i + 1) & mask) {
        OrdinalSlot &slot = g_index.ordinals[i];
        if (slot.build != g_index.build) {
            slot = OrdinalSlot{g_index.build, ordinal, service};
            lastOrdinal = slot;
            return;
        }
    }
}

// The ordinal of a service of the indexed list; false for any other.
bool FindOrdinal(const ServiceNode *service, uint32_t *ordinal) {
    if (lastOrdinal.build == g_index.build && lastOrdinal.service == service) {
        *ordinal = lastOrdinal.ordinal;
        return true;
    }
    constexpr unsigned mask = (1u << kServiceSlotBits) - 1;
    for (unsigned i = Hash<kServiceSlotBits>(AddressKey(service));; i = (i + 1) & mask) {
        const OrdinalSlot &slot = g_index.ordinals[i];
        if (slot.build != g_index.build) return false;
        if (slot.service == service) {
            *ordinal = slot.ordinal;
            lastOrdinal = slot;
            return true;
        }
    }
}

void MarkSubCh(SubChSlot *table, uint8_t subChId, ServiceNode *service, uint32_t ordinal) {
    if (subChId >= kSubChIds) return;
    SubChSlot &slot = table[subChId];
    if (slot.build != g_index.build || ordinal < slot.ordinal) slot = SubChSlot{g_index.build, ordinal, service};
}

// False when the index can hold no more; it is then put out of use.
bool AddService(ServiceNode *service) {
    if (g_index.serviceCount >= kIndexServices) return false;
    const uint32_t ordinal = g_index.serviceCount++;
    g_index.byOrdinal[ordinal] = service;
    InsertOrdinal(service, ordinal);
    if (!InsertFirst<kServiceSlotBits>(g_index.services, service->SId, service, ordinal))
        g_index.uniqueSIds = false;
    return true;
}

void AddStream(ServiceNode *service, uint32_t ordinal, uint8_t subChId) {
    MarkSubCh(g_index.subCh, subChId, service, ordinal);
    MarkSubCh(g_index.streamSubCh, subChId, service, ordinal);
}

bool AddPacket(ServiceNode *service, uint32_t ordinal, SCNode *node) {
    if (++g_index.packetCount > kIndexPackets) return false;
    MarkSubCh(g_index.subCh, node->SubChId, service, ordinal);
    InsertFirst<kPacketSlotBits>(g_index.packets, node->SCId, node, ordinal);
    return true;
}

// What UpdateSubChOrg looks for in a service: an audio, packet or data node
// in the sub-channel.
bool HoldsSubCh(const ServiceNode *service, uint8_t subChId) {
    for (const StmAudNode *node = service->StmAudList; node; node = node->Next)
        if (node->SubChId == subChId) return true;
    for (const SCNode *node = service->SCList; node; node = node->Next)
        if (node->SubChId == subChId) return true;
    for (const StmDataNode *node = service->StmDataList; node; node = node->Next)
        if (node->SubChId == subChId) return true;
    return false;
}

bool Build(const ServiceNode *head) {
    if (!head || !DbFastPathsOn()) return false;
    g_index.uniqueSIds = true;
    g_index.serviceCount = 0;
    g_index.packetCount = 0;
    for (ServiceNode *service = head->Next; service; service = service->Next) {
        const uint32_t ordinal = g_index.serviceCount;
        if (!AddService(service)) return false;
        for (StmAudNode *node = service->StmAudList; node; node = node->Next)
            AddStream(service, ordinal, node->SubChId);
        for (SCNode *node = service->SCList; node; node = node->Next)
            if (!AddPacket(service, ordinal, node)) return false;
        for (StmDataNode *node = service->StmDataList; node; node = node->Next)
            AddStream(service, ordinal, node->SubChId);
    }
    return true;
}

// Moves the shape number; true when the index was up to date and in use,
// so that the caller's change is to be applied to it. An index that was up
// to date but out of use stays so (nodes added do not bring it back); one
// that was out of date is rebuilt at the next lookup.
bool BeginChange() {
    const bool current = g_index.shape == g_dbShape;
    DbShapeChanged();
    if (current) g_index.shape = g_dbShape;
    return current && g_index.usable;
}

// A change the index cannot follow: rebuilt at the next lookup.
void GiveUp() { g_index.shape = g_dbShape - 1; }

// A node of service now in the sub-channel (added, or a packet-mode node
// moved into it): UpdateSubChOrg stores into the first service holding the
// sub-channel only, so the kept FIGs 0/1 of the sub-channel are touched
// when that is the node's service, or when the index cannot tell.
inline void TouchSubChHolder(const ServiceNode *service, uint8_t subChId, bool indexed) {
    // No FIG 0/1 entry names a sub-channel above 63.
    if (subChId >= kSubChIds || !DbKeyHeld(kDbKeySubCh, subChId)) return;
    const SubChSlot &slot = g_index.subCh[subChId];
    if (!indexed || slot.build != g_index.build || slot.service == service) DbKindTouched(kDbKeySubCh);
}

template <typename Node>
void NoteStream(ServiceNode *service, const Node *node) {
    const bool indexed = BeginChange();
    uint32_t ordinal;
    const bool placed = indexed && FindOrdinal(service, &ordinal);
    if (placed) AddStream(service, ordinal, node->SubChId);
    TouchSubChHolder(service, node->SubChId, placed);
}

} // namespace

// A new build number empties every table at once; when it wraps the tables
// are cleared, so that no slot of an old build can pass for a new one.
bool Rebuild() {
    if (++g_index.build == 0) {
        std::memset(g_index.ordinals, 0, sizeof g_index.ordinals);
        std::memset(g_index.services, 0, sizeof g_index.services);
        std::memset(g_index.packets, 0, sizeof g_index.packets);
        std::memset(g_index.subCh, 0, sizeof g_index.subCh);
        std::memset(g_index.streamSubCh, 0, sizeof g_index.streamSubCh);
        g_index.build = 1;
    }
    lastOrdinal = OrdinalSlot{};
    g_index.shape = g_dbShape;
    g_index.usable = Build(g_dbIndexedHead);
    return g_index.usable;
}

void NoteServiceAdded(const ServiceNode *head, ServiceNode *service) {
    DbKeyTouched(kDbKeySId, DbSIdKey(service->SId));
    if (!BeginChange() || head != g_dbIndexedHead) return;
    if (!AddService(service)) g_index.usable = false;
}

void NoteNodeAdded(ServiceNode *service, const StmAudNode *node) { NoteStream(service, node); }
void NoteNodeAdded(ServiceNode *service, const StmDataNode *node) { NoteStream(service, node); }
void NoteNodeAdded(ServiceNode *, const FIDCNode *) { BeginChange(); } // no key of the index

// No kept FIG 0/3 is touched: one is kept only when every SCId it names
// found its node, and FIG 0/2 adds components to the service it has just
// linked in last, behind the node that the kept FIG found and that stays
// the first with the SCId.
void NoteNodeAdded(ServiceNode *service, SCNode *node) {
    const bool indexed = BeginChange();
    uint32_t ordinal;
    const bool placed = indexed && FindOrdinal(service, &ordinal);
    if (placed && !AddPacket(service, ordinal, node)) g_index.usable = false;
    TouchSubChHolder(service, node->SubChId, placed && g_index.usable);
}

void NotePacketMoved(const SCNode *node, uint8_t oldSubChId) {
    // A write, not a change of shape: only the decoders that find packet-mode
    // nodes by their sub-channel read it (decoder/fig_walk.cpp), and the
    // index follows it here. An index out of date is rebuilt at the next
    // lookup anyway.
    DbRecordsChanged();
    // The kept FIGs 0/1 of either sub-channel, unless the index shows that
    // the node's service is not the first holder of it.
    auto touchBoth = [&] {
        TouchSubChHolder(nullptr, node->SubChId, false);
        TouchSubChHolder(nullptr, oldSubChId, false);
    };
    if (g_index.shape != g_dbShape || !g_index.usable) {
        touchBoth();
        return;
    }
    // The node the index answers for its SCId; any other (a later one with
    // the same SCId, or one outside the indexed list) is found by a rebuild.
    Slot *slot = nullptr;
    constexpr unsigned mask = (1u << kPacketSlotBits) - 1;
    for (unsigned i = Hash<kPacketSlotBits>(node->SCId);; i = (i + 1) & mask) {
        Slot &at = g_index.packets[i];
        if (at.build != g_index.build) break;
        if (at.key == node->SCId) {
            slot = &at;
            break;
        }
    }
    if (!slot || slot->node != node) {
        GiveUp();
        touchBoth();
        return;
    }
    const uint32_t ordinal = slot->ordinal;
    ServiceNode *service = g_index.byOrdinal[ordinal];
    MarkSubCh(g_index.subCh, node->SubChId, service, ordinal);
    TouchSubChHolder(service, node->SubChId, true);
    if (oldSubChId >= kSubChIds) return;
    SubChSlot &old = g_index.subCh[oldSubChId];
    // The first holder of the old sub-channel had the node among its own.
    if (old.build != g_index.build || old.service == service) DbKeyTouched(kDbKeySubCh, oldSubChId);
    // Only the first holder of the old sub-channel can have lost it; the
    // next holder, if any, comes after it.
    if (old.build != g_index.build || old.service != service || HoldsSubCh(service, oldSubChId)) return;
    old.build = 0;
    uint32_t next = ordinal + 1;
    for (ServiceNode *later = service->Next; later; later = later->Next, ++next) {
        if (HoldsSubCh(later, oldSubChId)) {
            old = SubChSlot{g_index.build, next, later};
            return;
        }
    }
}

} // namespace db_index
