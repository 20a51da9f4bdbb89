/*
 * Derives size, bit rate and a protection name from the stored fields, by table lookup for the
 * short form and by calculation for the long form.
 */
#include "protection.h"

#include "dab_tables.h"

ProtectionSummary DescribeProtection(const SubChannelOrg &org) {
    ProtectionSummary summary;
    if (org.subChForm == 0) {
        summary.protection = "UEP index " + std::to_string(org.tableIndex);
        // An index without an entry keeps size 0 and no bit rate.
        if (const UepEntry *entry = UepTableEntry(org.tableIndex)) {
            summary.sizeCu = entry->sizeCu;
            summary.bitrateKbps = entry->bitrateKbps;
            summary.protection += ", level " + std::to_string(entry->protectionLevel);
        }
        return summary;
    }
    // Bits 2 to 4 hold the option, bits 0 and 1 the level less one: 6 gives option 1, level 3,
    // "EEP 3-B".
    unsigned option = (org.optProtLevel >> 2) & 0x7;
    unsigned level = (org.optProtLevel & 0x3) + 1;
    summary.sizeCu = org.subChSize;
    summary.bitrateKbps = EepBitrateKbps(option, level, org.subChSize);
    if (option <= 1) {
        summary.protection = "EEP " + std::to_string(level) + (option == 0 ? "-A" : "-B");
    } else {
        summary.protection = "EEP option " + std::to_string(option) + " (reserved), level " + std::to_string(level);
    }
    return summary;
}
