// A read-only walk over the MCI records as the library hands them out:
// the services in list order, and each service's components of the four
// kinds in one uniform form.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <enscan.h>

// The five fields of FIG 0/1 that a component node holds.
struct SubChannelOrg {
    uint16_t startAddr = 0;
    uint8_t subChForm = 0; // 0 short (UEP), 1 long
    uint8_t optProtLevel = 0;
    uint8_t tableIndex = 0;
    uint16_t subChSize = 0;

    // Any field non-zero: something was stored.
    bool AnyFieldSet() const;
};

enum class ComponentKind { StreamAudio, StreamData, Fidc, Packet };

struct ComponentView {
    ComponentKind kind;
    const void *node; // the StmAudNode, StmDataNode, FIDCNode or SCNode

    uint8_t scids;
    uint8_t psFlag;
    uint8_t caFlag;
    uint8_t language;
    uint8_t labelValid;
    const uint8_t (*label)[16];
    uint16_t labelCharFlags;
    uint8_t labelCharset;
    uint8_t numUserApps;
    const UserApp *userApps; // min(numUserApps, 6) records

    // Stream components name their sub-channel in FIG 0/2; packet
    // components learn it from FIG 0/3 (packet-mode data).
    bool hasSubChannel;
    uint8_t subChId;
    SubChannelOrg org; // as this node holds it (stream and packet components)

    // Packet components only: whether a FIG 0/3 was stored.
    bool hasPacketData;
};

std::vector<const ServiceNode *> ServicesOf(const MCI &mci);

// The components in the order of the node lists: stream audio, stream
// data, FIDC, packet mode.
std::vector<ComponentView> ComponentsOf(const ServiceNode &service);

// Packet-mode data counts as stored when any of its fields is non-zero; a
// real FIG 0/3 always is, since packet address 0 is reserved for padding.
bool HasPacketModeData(const SCNode &node);

// The organisation of every sub-channel that the MCI knows, by SubChId.
// The library stores it only in the components of the first service of a
// shared sub-channel, so a sub-channel counts as organised when any of its
// components holds it. The records have no flag for FIG 0/1: all-zero
// fields are what a component holds before its FIG 0/1 arrives, and are
// taken as not received (they would also be a short-form sub-channel of
// table index 0 at address 0, which no record can tell apart).
std::map<uint8_t, SubChannelOrg> SubChannelDirectory(const MCI &mci);
