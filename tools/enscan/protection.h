// Size, protection and bit rate of a sub-channel from its FIG 0/1 fields.
#pragma once

#include <optional>
#include <string>

#include "mci_view.h"

struct ProtectionSummary {
    unsigned sizeCu = 0;
    std::optional<unsigned> bitrateKbps; // none when the fields give none
    std::string protection;              // "UEP index 35, level 3" or "EEP 3-A"
};

ProtectionSummary DescribeProtection(const SubChannelOrg &org);
