// What `enscan watch` compares from run to run: the MCI of one run as a
// flat list of items, each a piece of information that one FIG carries
// whole (a service label, a programme type, the switching on a cluster, a
// sub-channel's organisation...). A run either saw an item or did not; an
// item it saw has one value. Values never mix FIGs, so a run that missed
// one FIG cannot make another item look changed.
#pragma once

#include <string>
#include <vector>

#include <enscan.h>

#include "json_writer.h"

enum class ItemKind {
    EnsembleEId,
    EnsembleLabel,
    EnsembleShortLabel,
    EnsembleCountry,
    EnsembleLto,
    Service,
    ServiceLabel,
    ServiceShortLabel,
    ProgrammeType,
    ServiceLanguage,
    ProgrammeNumber,
    AnnouncementSupport,
    Announcement, // the switching on one cluster
    Component,
    PacketMode,
    ComponentLabel,
    ComponentLanguage,
    UserApplications,
    SubChannel,
};

// The name of the kind in the log ("service-label").
const char *ItemKindName(ItemKind kind);

struct WatchItem {
    ItemKind kind;
    std::string key;     // unique among the items of a run
    std::string parent;  // key of the item this one belongs to (its service, component), or ""
    Json ids;            // the members that name the item in the log: {"sid": "0xC102"}, or none
    std::string subject; // the item for people: "service 0xC102"
    Json compare;        // the value as compared (==): only the fields of the item's own FIG
    Json json;           // the value as a JSON object, with names looked up
    std::string text;    // the value for people
    bool active = true;  // announcements: false while the cluster's flags are all 0
};

// The member of a component's and a packet mode's compared value that
// holds its sub-channel: a change of nothing else is a move.
inline constexpr const char *kSubChannelField = "subchannel";

// The items of an MCI in a stable order: ensemble, then each service with
// its components, then the announcements by cluster, then the sub-channels.
std::vector<WatchItem> ItemsOf(const MCI &mci);
