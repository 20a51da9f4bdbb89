/*
 * Finds what an MCI lacks and puts it into words. FindGaps walks the services and components once
 * and sorts each lack into a list of MciGaps; DescribeGaps turns those lists into the summary line
 * and adds a larger count from SuggestedCount. The lists keep the order of the walk, so the line
 * names services and components in list order.
 */
#include "mci_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "mci_view.h"

bool MciGaps::Complete() const {
    return !ensembleLabelMissing && servicesWithoutLabel.empty() && componentsWithoutSubChannel.empty() &&
           packetComponentsWithoutPacketData.empty();
}

MciGaps FindGaps(const MCI &mci) {
    MciGaps gaps;
    gaps.ensembleLabelMissing = mci.EnsLabelValid == 0;
    // Built over all services before the loop, because the organisation of a component's
    // sub-channel may be held by a component of a later service.
    std::map<uint8_t, SubChannelOrg> directory = SubChannelDirectory(mci);
    for (const ServiceNode *service : ServicesOf(mci)) {
        ServiceRef ref{service->SId, service->PDFlag != 0};
        if (service->LabelValid == 0) gaps.servicesWithoutLabel.push_back(ref);
        for (const ComponentView &c : ComponentsOf(*service)) {
            if (c.kind == ComponentKind::Fidc) continue; // carried in the FIC: no sub-channel
            bool packet = c.kind == ComponentKind::Packet;
            // The cast relies on ComponentsOf storing an SCNode behind each view of kind Packet.
            unsigned key = packet ? static_cast<const SCNode *>(c.node)->SCId : c.subChId;
            if (packet && !c.hasPacketData) {
                gaps.packetComponentsWithoutPacketData.push_back({ref, true, key});
                // Without packet-mode data the sub-channel is unknown and subChId proves nothing,
                // so the lookup below would report a second, false gap. A component therefore
                // lands in one list at most.
                continue;
            }
            if (directory.count(c.subChId) == 0) gaps.componentsWithoutSubChannel.push_back({ref, packet, key});
        }
    }
    return gaps;
}

// A count of 0 is treated as 1 and gives 2; 500 gives 1000, and 40000 is held at 65535.
unsigned SuggestedCount(unsigned countUsed) { return std::min(65535u, std::max(1u, countUsed) * 2); }

std::string FormatSId(const ServiceRef &service) {
    // The longest text, "0x" with eight digits and the closing null, takes 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, service.dataService ? "0x%08X" : "0x%04X", static_cast<unsigned>(service.sid));
    return text;
}

namespace {

std::string JoinServices(const std::vector<ServiceRef> &services) {
    std::string out;
    for (const ServiceRef &s : services) out += (out.empty() ? "" : ", ") + FormatSId(s);
    return out;
}

std::string JoinComponents(const std::vector<ComponentRef> &components) {
    std::string out;
    for (const ComponentRef &c : components) {
        out += out.empty() ? "" : ", ";
        out += FormatSId(c.service) + (c.packet ? " SCId " : " SubChId ") + std::to_string(c.key);
    }
    return out;
}

std::string Plural(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string DescribeGaps(const MciGaps &gaps, unsigned countUsed) {
    if (gaps.Complete()) return "Missing: nothing.";
    std::vector<std::string> parts;
    if (gaps.ensembleLabelMissing) parts.push_back("the ensemble label");
    if (!gaps.servicesWithoutLabel.empty())
        parts.push_back("the label of " + Plural(gaps.servicesWithoutLabel.size(), "service", "services") + " (" +
                        JoinServices(gaps.servicesWithoutLabel) + ")");
    if (!gaps.componentsWithoutSubChannel.empty())
        parts.push_back("the sub-channel organisation of " +
                        Plural(gaps.componentsWithoutSubChannel.size(), "component", "components") + " (" +
                        JoinComponents(gaps.componentsWithoutSubChannel) + ")");
    if (!gaps.packetComponentsWithoutPacketData.empty())
        parts.push_back("the packet-mode data of " +
                        Plural(gaps.packetComponentsWithoutPacketData.size(), "packet component", "packet components") +
                        " (" + JoinComponents(gaps.packetComponentsWithoutPacketData) + ")");
    std::string line = "Missing: ";
    // Parts are joined with semicolons because the lists inside them already use commas.
    for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : "; ") + parts[i];
    unsigned next = SuggestedCount(countUsed);
    // Fails when the doubled count is held at the limit, as for 65535, where advice to raise it
    // would be useless.
    if (next > countUsed)
        line += ". Try a larger count, e.g. --count " + std::to_string(next) + ".";
    else
        line += ". The count is already at its largest value.";
    return line;
}
