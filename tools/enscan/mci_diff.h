// The comparison of each run's MCI with what the watch knows from the runs
// before. A run sees only what its FIBs carried: a short run misses labels
// and service information that the next run may catch. So
//  - a value change is reported only when a run sees an item with another
//    value;
//  - only owners (services, components, sub-channels, announcement
//    clusters: watch_presence.h) are ever gone or added; an attribute of an
//    owner (a label, a programme type, user applications...) is neither,
//    it goes and comes with its owner;
//  - an owner is gone only after several consecutive complete runs without
//    it, which together decoded enough FIBs to have seen it had it still
//    been on air;
//  - an owner seen for the first time is added only when as many runs
//    before, with as many FIBs, would have seen it (with its own owner on
//    air); otherwise the earlier runs were merely too short to collect it,
//    and it is "first seen", which is no change, as is every attribute
//    seen for the first time.
// "Enough FIBs" is at least minAbsentFibs, and at least twice the longest
// stretch after which an item of the same kind, missed by some runs, has
// been seen again in this watch, so the rule follows the ensemble's own
// repetition rates. An item seen for the first time teaches nothing about
// them: it may just have come on air.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mci_items.h"

class OwnerRepetition;

struct WatchRules {
    unsigned goneAfterRuns = 3;
    uint64_t minAbsentFibs = 1000; // a 60-service ensemble repeats all its labels within about 700
    // The stream's own repetition of each owner (FIG 0/1, 0/2, 0/3, 0/19):
    // an owner is gone only when missed for twice its kind's longest gap
    // too. Null: not known.
    const OwnerRepetition *repetition = nullptr;
};

enum class ChangeType { Added, Gone, Changed, FirstSeen };

struct ItemChange {
    ChangeType type;
    ItemKind itemKind;
    std::string kind; // the log's name: "service-label", "service-added", "announcement-started"...
    Json ids;
    std::string subject;
    Json oldJson, newJson; // null for none
    std::string oldText, newText;
};

class MciTracker {
public:
    explicit MciTracker(WatchRules rules = {});

    // One complete run that decoded fibs FIBs: what changed, in the order
    // of the run's items, then what is gone. The first run sets the
    // baseline and answers nothing.
    std::vector<ItemChange> AddCompleteRun(const std::vector<WatchItem> &items, uint64_t fibs);

    unsigned CompleteRuns() const { return runs_; }

private:
    struct Known {
        WatchItem item;
        unsigned missingRuns = 0;
        uint64_t missingFibs = 0;
        uint64_t fibsSinceFirstSeen = 0; // complete runs' FIBs since, this run's not yet counted
        unsigned runsSinceFirstSeen = 0;
        uint64_t order = 0; // when it was first seen, for a stable order of gone items
    };
    uint64_t Threshold(ItemKind kind) const;
    void Learn(ItemKind kind, uint64_t fibs);

    WatchRules rules_;
    std::map<std::string, Known> known_;
    std::map<ItemKind, uint64_t> longestReturn_;
    uint64_t totalFibs_ = 0;
    uint64_t nextOrder_ = 0;
    unsigned runs_ = 0;
};
