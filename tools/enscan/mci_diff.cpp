/*
 * Matches the items of each complete run by key against those remembered from earlier runs and
 * turns the differences into named change records. AddCompleteRun first goes through the items the
 * run saw, then through the remembered ones it missed, and only at the end adds the run to the
 * coverage counters, so a newcomer is weighed against earlier runs alone. Threshold and Learn
 * share longestReturn_: a return after a gap can raise the number of FIBs that an absence needs.
 * NameChange has the last word, since a change for which it answers false is dropped.
 */
#include "mci_diff.h"

#include <algorithm>
#include <set>

#include "owner_repetition.h"
#include "watch_presence.h"

namespace {

// The compared value without its sub-channel: equal parts mean that only
// the sub-channel changed, i.e. the component moved.
Json WithoutSubChannel(Json compare) {
    if (compare.is_object()) compare.erase(kSubChannelField);
    return compare;
}

bool PresenceKind(ItemKind kind) {
    return kind == ItemKind::Service || kind == ItemKind::Component || kind == ItemKind::SubChannel;
}

// Names the change for the log; answers false when there is nothing to say
// (an announcement slot that signals no announcement either way).
bool NameChange(ItemChange *change, const WatchItem *old, const WatchItem *now) {
    const std::string base = ItemKindName(change->itemKind);
    if (change->type == ChangeType::FirstSeen) {
        change->kind = "first-seen";
        return true;
    }
    if (change->itemKind == ItemKind::Announcement) {
        // An announcement is judged by whether it is active, not by whether its item exists: a
        // cluster that stays listed while its flags drop to zero has ended, and one that appears
        // with no flags set is not logged.
        bool was = change->type != ChangeType::Added && old && old->active;
        bool is = change->type != ChangeType::Gone && now && now->active;
        if (!was && !is) return false;
        change->kind = was && is ? "announcement-changed" : is ? "announcement-started" : "announcement-ended";
        return true;
    }
    // A Changed item differs somewhere in its compare value, so equal remainders leave the
    // sub-channel as the only difference. The same audio component going from sub-channel 5 to 7
    // is a move; if its type changes as well, it is component-changed.
    if ((change->itemKind == ItemKind::Component || change->itemKind == ItemKind::PacketMode) &&
        change->type == ChangeType::Changed && WithoutSubChannel(old->compare) == WithoutSubChannel(now->compare)) {
        change->kind = "component-moved";
        return true;
    }
    if (PresenceKind(change->itemKind)) {
        change->kind = base + (change->type == ChangeType::Added ? "-added"
                               : change->type == ChangeType::Gone ? "-gone"
                                                                  : "-changed");
        return true;
    }
    change->kind = base;
    return true;
}

} // namespace

MciTracker::MciTracker(WatchRules rules) : rules_(rules) {
    if (rules_.goneAfterRuns == 0) rules_.goneAfterRuns = 1;
}

// With minAbsentFibs 1000, a longest return of 700 and a longest gap of 300, the candidates are
// 1000, 1400 and 600, and the result is 1400.
uint64_t MciTracker::Threshold(ItemKind kind) const {
    auto learnt = longestReturn_.find(kind);
    uint64_t twice = learnt == longestReturn_.end() ? 0 : 2 * learnt->second;
    const uint64_t repeats = rules_.repetition != nullptr ? 2 * rules_.repetition->LongestGap(kind) : 0;
    return std::max({rules_.minAbsentFibs, twice, repeats});
}

void MciTracker::Learn(ItemKind kind, uint64_t fibs) {
    uint64_t &longest = longestReturn_[kind];
    longest = std::max(longest, fibs);
}

std::vector<ItemChange> MciTracker::AddCompleteRun(const std::vector<WatchItem> &items, uint64_t fibs) {
    std::vector<ItemChange> changes;
    const bool baseline = runs_ == 0;
    std::set<std::string> seen;
    std::set<std::string> newThisRun;

    auto emit = [&](ChangeType type, const WatchItem &item, const WatchItem *old, const WatchItem *now) {
        if (baseline) return;
        ItemChange change;
        change.type = type;
        change.itemKind = item.kind;
        change.ids = item.ids;
        change.subject = item.subject;
        if (old) {
            change.oldJson = old->json;
            change.oldText = old->text;
        }
        if (now) {
            change.newJson = now->json;
            change.newText = now->text;
        }
        if (NameChange(&change, old, now)) changes.push_back(std::move(change));
    };

    for (const WatchItem &item : items) {
        if (!seen.insert(item.key).second) continue; // a key occurs once; keep the first
        auto it = known_.find(item.key);
        if (it != known_.end()) {
            Known &known = it->second;
            // The gap has to be learnt before the counters are cleared below. Two missed runs of
            // 400 FIBs teach 800, which lifts the threshold of the kind to at least 1600.
            if (known.missingRuns > 0) Learn(item.kind, known.missingFibs);
            if (known.item.compare != item.compare) emit(ChangeType::Changed, item, &known.item, &item);
            known.item = item;
            known.missingRuns = 0;
            known.missingFibs = 0;
            continue;
        }
        if (!baseline) {
            // An item that arrives together with its owner gets no line of its own; it is only
            // remembered.
            bool parentNew = !item.parent.empty() && (newThisRun.count(item.parent) || !known_.count(item.parent));
            if (!parentNew) {
                // How long the watch has been able to see this item: the
                // mirror of the rule for gone.
                const Known *owner = item.parent.empty() ? nullptr : &known_.at(item.parent);
                uint64_t coverage = owner ? owner->fibsSinceFirstSeen : totalFibs_;
                unsigned runs = owner ? owner->runsSinceFirstSeen : runs_;
                if (MayBeAdded(item.kind) && coverage >= Threshold(item.kind) && runs >= rules_.goneAfterRuns) {
                    emit(ChangeType::Added, item, nullptr, &item);
                } else {
                    emit(ChangeType::FirstSeen, item, nullptr, &item);
                }
            }
        }
        Known known;
        known.item = item;
        known.order = nextOrder_++;
        known_.emplace(item.key, std::move(known));
        newThisRun.insert(item.key);
    }

    // What this run did not see.
    std::vector<const Known *> gone;
    for (auto &[key, known] : known_) {
        if (seen.count(key)) continue;
        // With goneAfterRuns 3 and a threshold of 1000, three missed runs of 300 FIBs give 900 and
        // the item is kept; a fourth brings 1200 and it is gone. Kinds that are never gone are
        // counted as well, because Learn needs their gap when they return.
        ++known.missingRuns;
        known.missingFibs += fibs;
        if (MayBeGone(known.item.kind) && known.missingRuns >= rules_.goneAfterRuns &&
            known.missingFibs >= Threshold(known.item.kind))
            gone.push_back(&known);
    }
    std::sort(gone.begin(), gone.end(), [](const Known *a, const Known *b) { return a->order < b->order; });
    std::set<std::string> goneKeys;
    for (const Known *known : gone) goneKeys.insert(known->item.key);
    // An item whose owner goes with it is part of the owner's line.
    auto ownerGone = [&](const WatchItem &item) {
        for (std::string parent = item.parent; !parent.empty();) {
            if (goneKeys.count(parent)) return true;
            auto it = known_.find(parent);
            parent = it == known_.end() ? std::string() : it->second.item.parent;
        }
        return false;
    };
    // Reported before anything is erased, because the pointers in gone lead into known_.
    for (const Known *known : gone)
        if (!ownerGone(known->item)) emit(ChangeType::Gone, known->item, &known->item, nullptr);
    // Forget the gone items and everything that belongs to them.
    for (bool removed = true; removed;) {
        // Erasing a service can orphan its components, and erasing those their labels, so the
        // passes repeat until one removes nothing.
        removed = false;
        for (auto it = known_.begin(); it != known_.end();) {
            const std::string &parent = it->second.item.parent;
            if (goneKeys.count(it->first) || (!parent.empty() && !known_.count(parent)) ||
                (!parent.empty() && goneKeys.count(parent))) {
                goneKeys.insert(it->first);
                it = known_.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
    }

    // Items first seen in this run are counted too: at the next run such an owner has one run and
    // this run's FIBs behind it.
    for (auto &[key, known] : known_) {
        known.fibsSinceFirstSeen += fibs;
        ++known.runsSinceFirstSeen;
    }
    totalFibs_ += fibs;
    ++runs_;
    return changes;
}
