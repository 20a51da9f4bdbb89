// What an MCI still lacks after a run: the ensemble label, service labels,
// sub-channel organisation and packet-mode data. Printed after the table
// and carried in the JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <enscan.h>

struct ServiceRef {
    uint32_t sid;
    bool dataService; // 32-bit SId
};

struct ComponentRef {
    ServiceRef service;
    bool packet;  // key is the SCId; otherwise the SubChId of a stream component
    unsigned key;
};

struct MciGaps {
    bool ensembleLabelMissing = false;
    std::vector<ServiceRef> servicesWithoutLabel;
    // Stream components, and packet components with packet-mode data,
    // whose sub-channel has no organisation in any service.
    std::vector<ComponentRef> componentsWithoutSubChannel;
    std::vector<ComponentRef> packetComponentsWithoutPacketData;

    bool Complete() const;
};

MciGaps FindGaps(const MCI &mci);

// A count to try next: twice the one used, at most 65535.
unsigned SuggestedCount(unsigned countUsed);

// "0x4A01" or "0xE0D10001".
std::string FormatSId(const ServiceRef &service);

// The summary line, without a line break: "Missing: nothing." or what is
// missing followed by a suggestion of a larger --count.
std::string DescribeGaps(const MciGaps &gaps, unsigned countUsed);
