// The comparison of `enscan watch` from run to run: what a run saw with
// another value is a change; what short runs merely missed is none; gone
// and added need runs and FIBs enough to have seen the item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mci_diff.h"
#include "mci_items.h"
#include "tool/mci_builder.h"

namespace {

// Feeds a tracker with hand-made runs and compares the changes it reports, first as a table of
// whole histories, then one change at a time; the last tests build records and check the items
// taken from them. For the table, small helpers compose item lists into runs, Log plays them
// through one tracker, and Flatten turns the result into numbered lines. The order of runs
// matters, since the tracker judges a run by those before it. Item uses one string for key and
// subject and another for compare and text, so expectations can name them directly.
WatchItem Item(ItemKind kind, const std::string &key, const std::string &compare, const std::string &parent = "") {
    WatchItem item;
    item.kind = kind;
    item.key = key;
    item.parent = parent;
    item.subject = key;
    item.compare = compare;
    item.json = "{\"v\": \"" + compare + "\"}";
    item.text = compare;
    return item;
}

// A small ensemble: service S with its label and audio component, and a
// sub-channel.
std::vector<WatchItem> Ensemble(const std::string &label = "Radio", bool withLabel = true) {
    // The label and the component name S as their parent, the sub-channel names none. That is why
    // a vanished service is expected as one line that covers its children, while the sub-channel
    // stays an item of its own.
    std::vector<WatchItem> items{Item(ItemKind::Service, "S", "0/1")};
    if (withLabel) items.push_back(Item(ItemKind::ServiceLabel, "S/label", label, "S"));
    items.push_back(Item(ItemKind::Component, "S/audio 0", "audio/1/0/63/sub-channel 1", "S"));
    items.push_back(Item(ItemKind::SubChannel, "subchannel 1", "0/1/2/0/72"));
    return items;
}

std::vector<WatchItem> Without(std::vector<WatchItem> items, const std::string &keyPrefix) {
    // Only a match at position 0 counts, and case matters: "S" removes S, S/label and S/audio 0
    // but leaves subchannel 1, while "S/" keeps the service itself. The list is taken by value, so
    // the caller's ensemble stays whole for the next run.
    std::erase_if(items, [&](const WatchItem &i) { return i.key.rfind(keyPrefix, 0) == 0; });
    return items;
}

std::vector<WatchItem> With(std::vector<WatchItem> items, std::vector<WatchItem> more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

std::vector<WatchItem> NewService(const std::string &sid) {
    // Both children carry the new service as parent, so the arrival of T is expected as a single
    // service-added line and not as three.
    return {Item(ItemKind::Service, sid, "0/1"), Item(ItemKind::ServiceLabel, sid + "/label", "New", sid),
            Item(ItemKind::Component, sid + "/audio 0", "audio/1/0/63/sub-channel 4", sid)};
}

WatchItem Cluster(const std::string &flags) {
    WatchItem item = Item(ItemKind::Announcement, "cluster 1", flags + "/2/1/0/0");
    // With flags "0" the cluster is signalled but not active. Such a cluster is expected to log
    // nothing, unless the same key was active in an earlier run, which then counts as the end of
    // the announcement.
    item.active = flags != "0";
    return item;
}

struct Run {
    uint64_t fibs;
    std::vector<WatchItem> items;
};

// What the watch would log for each run after the first: "kind key" per
// reported change ("first-seen" lines, which only --verbose shows, are
// left out).
std::vector<std::vector<std::string>> Log(const std::vector<Run> &runs, WatchRules rules = {}) {
    // One tracker serves the whole sequence, because absences and FIB counts add up across runs. A
    // history split over two calls of Log would start again from nothing.
    MciTracker tracker(rules);
    std::vector<std::vector<std::string>> log;
    for (const Run &run : runs) {
        std::vector<std::string> lines;
        for (const ItemChange &c : tracker.AddCompleteRun(run.items, run.fibs))
            if (c.type != ChangeType::FirstSeen) lines.push_back(c.kind + " " + c.subject);
        // A run without changes still adds its empty list, since Flatten takes the run number from
        // the position in the log.
        log.push_back(lines);
    }
    return log;
}

using Lines = std::vector<std::string>;

std::vector<Run> Repeat(const std::vector<WatchItem> &items, uint64_t fibs, unsigned count) {
    return std::vector<Run>(count, Run{fibs, items});
}

std::vector<Run> Then(std::vector<Run> runs, const std::vector<Run> &more) {
    runs.insert(runs.end(), more.begin(), more.end());
    return runs;
}

Lines Flatten(const std::vector<std::vector<std::string>> &log) {
    Lines all;
    for (size_t i = 0; i < log.size(); ++i)
        for (const std::string &line : log[i]) all.push_back("run " + std::to_string(i + 1) + ": " + line);
    return all;
}

struct Case {
    const char *name;
    std::vector<Run> runs;
    Lines expected; // "run N: kind subject"
};

std::vector<Case> Cases() {
    const auto e = Ensemble();
    return {
        {"NothingChangesNothingLogged", Repeat(e, 480, 10), {}},
        {"VeryShortRunsThatMissItemsLogNothing",
         // Runs of 5 FIBs see the label, the component or the sub-channel
         // only now and then; the label is first seen in the fifth run.
         Then(Then({{5, Without(e, "S/label")}, {5, Without(e, "S/")}, {5, Without(e, "subchannel")}, {5, e}},
                   Repeat(Without(e, "subchannel"), 5, 30)),
              Repeat(e, 5, 3)),
         {}},
        {"ValueSeenWithAnotherValueIsAChange",
         Then(Repeat(e, 480, 2), {{480, Ensemble("Music")}, {480, Ensemble("Music")}}),
         {"run 3: service-label S/label"}},
        {"ValueChangeInARunThatMissedOtherItems",
         Then(Repeat(e, 480, 2), {{100, Without(Ensemble("Music"), "subchannel")}}),
         {"run 3: service-label S/label"}},
        {"ServiceGoneAfterThreeRunsAndAThousandFibsWithoutIt",
         // Its label and component go in the same line.
         Then(Repeat(e, 480, 2), Repeat(Without(e, "S"), 480, 4)),
         {"run 5: service-gone S"}},
        {"GoneNeedsFibsAsWellAsRuns", Then(Repeat(e, 100, 2), Repeat(Without(e, "S"), 100, 10)),
         {"run 12: service-gone S"}},
        {"GoneNeedsRunsAsWellAsFibs", Then(Repeat(e, 1000, 2), Repeat(Without(e, "S"), 1000, 2)), {}},
        {"AbsentForTwoRunsAndBackIsNoChange",
         Then(Then(Repeat(e, 480, 2), Repeat(Without(e, "S"), 480, 2)), Repeat(e, 480, 3)), {}},
        {"ItemThatStayedAwayLongerRaisesTheBarForItsKind",
         // The component was missed for 900 FIBs and came back: from then
         // on a component is gone only after twice that.
         Then(Then(Then(Repeat(e, 300, 2), Repeat(Without(e, "S/audio"), 300, 3)), Repeat(e, 300, 1)),
              Repeat(Without(e, "S/audio"), 300, 6)),
         {"run 12: component-gone S/audio 0"}},
        {"AttributeNeverGoneWhileItsOwnerIsSeen",
         // A label carousel far longer than the runs: the label is seen
         // now and then, its service in every run; the label seen with
         // another value at the end is the one change.
         Then(Then(Then(Then(Repeat(e, 480, 1), Repeat(Without(e, "S/label"), 480, 4)), Repeat(e, 480, 1)),
                   Repeat(Without(e, "S/label"), 480, 12)),
              Repeat(Ensemble("Music"), 480, 1)),
         {"run 19: service-label S/label"}},
        {"AttributeFirstSeenLateIsNoChange",
         Then(Repeat(Ensemble("Radio", false), 480, 10), Repeat(e, 480, 2)), {}},
        {"AttributeGoesWithItsOwner",
         Then(Repeat(e, 480, 2), Repeat(Without(e, "S"), 480, 3)), {"run 5: service-gone S"}},
        {"ServiceFirstSeenEarlyIsNoChange", Then(Repeat(e, 480, 2), Repeat(With(e, NewService("T")), 480, 3)), {}},
        {"ServiceAddedOnceEarlierRunsWouldHaveSeenIt",
         Then(Repeat(e, 480, 3), Repeat(With(e, NewService("T")), 480, 3)), {"run 4: service-added T"}},
        {"ItemOfAServiceFirstSeenCountsFromItsService",
         // T's label turns up two runs after T: too soon to be news.
         Then(Then(Repeat(e, 480, 4), Repeat(Without(With(e, NewService("T")), "T/label"), 480, 2)),
              Repeat(With(e, NewService("T")), 480, 1)),
         {"run 5: service-added T"}},
        {"ReturnAfterGoneIsAdded",
         Then(Then(Repeat(e, 480, 1), Repeat(Without(e, "S"), 480, 3)), Repeat(e, 480, 4)),
         {"run 4: service-gone S", "run 5: service-added S"}},
        {"AnnouncementStartsAndEnds",
         Then(Then(Then(Repeat(e, 480, 3), Repeat(With(e, {Cluster("2")}), 480, 2)), Repeat(With(e, {Cluster("0")}), 480, 2)),
              Repeat(e, 480, 4)),
         {"run 4: announcement-started cluster 1", "run 6: announcement-ended cluster 1"}},
        {"AnnouncementThatStopsBeingSentHasEnded",
         Then(Then(Repeat(e, 480, 3), Repeat(With(e, {Cluster("2")}), 480, 2)), Repeat(e, 480, 3)),
         {"run 4: announcement-started cluster 1", "run 8: announcement-ended cluster 1"}},
        {"ClusterSignalledWithoutAnnouncementIsQuiet",
         Then(Then(Repeat(e, 480, 3), Repeat(With(e, {Cluster("0")}), 480, 2)), Repeat(e, 480, 3)), {}},
        {"ComponentMovedToAnotherSubChannel",
         Then(Repeat(e, 480, 2),
              Repeat(With(Without(e, "S/audio"), {Item(ItemKind::Component, "S/audio 0", "audio/1/0/63/sub-channel 5", "S")}),
                     480, 1)),
         {"run 3: component-moved S/audio 0"}},
        {"ComponentOtherwiseChanged",
         Then(Repeat(e, 480, 2),
              Repeat(With(Without(e, "S/audio"), {Item(ItemKind::Component, "S/audio 0", "audio/0/0/63/sub-channel 1", "S")}),
                     480, 1)),
         {"run 3: component-changed S/audio 0"}},
    };
}

class TrackerCase : public ::testing::TestWithParam<Case> {};

TEST_P(TrackerCase, LogsExactlyTheChanges) {
    const Case &c = GetParam();
    // Whole lists are compared, so an extra line, a missing line or a line in the wrong run fails
    // the case.
    EXPECT_EQ(Flatten(Log(c.runs)), c.expected);
}

// The case name becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Watch, TrackerCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

TEST(Tracker, GoneAfterIsHonoured) {
    const auto e = Ensemble();
    // Runs 3 to 7 are the five without S. With the default of three runs the line would already
    // come in run 5, so the run number shows which rule was applied.
    EXPECT_EQ(Flatten(Log(Then(Repeat(e, 1000, 2), Repeat(Without(e, "S"), 1000, 5)), WatchRules{5})),
              Lines{"run 7: service-gone S"});
}

TEST(Tracker, FirstSeenCarriesTheItem) {
    // Only --verbose shows it, but the tracker says what it was.
    MciTracker tracker;
    const auto e = Ensemble();
    // One run of 100 FIBs is too little to prove that the label was not there, so its appearance
    // in the next run is a first sighting and not an addition.
    tracker.AddCompleteRun(Without(e, "S/label"), 100);
    std::vector<ItemChange> changes = tracker.AddCompleteRun(e, 100);
    // ASSERT ends the test on any other count, because the lines below index the first change.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].type, ChangeType::FirstSeen);
    EXPECT_EQ(changes[0].kind, "first-seen");
    EXPECT_EQ(changes[0].newText, "Radio");
}

TEST(Tracker, ChangeCarriesBothValues) {
    MciTracker tracker;
    tracker.AddCompleteRun(Ensemble("Radio"), 480);
    std::vector<ItemChange> changes = tracker.AddCompleteRun(Ensemble("Music"), 480);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldJson, "{\"v\": \"Radio\"}");
    EXPECT_EQ(changes[0].newJson, "{\"v\": \"Music\"}");
    EXPECT_EQ(changes[0].oldText, "Radio");
    EXPECT_EQ(changes[0].newText, "Music");
}

// The items of real records: keys, and what counts as a change.
const WatchItem *Find(const std::vector<WatchItem> &items, const std::string &key) {
    // The result points into the caller's vector, so that vector must outlive it; null means that
    // no item has the key.
    for (const WatchItem &item : items)
        if (item.key == key) return &item;
    return nullptr;
}

TEST(WatchItems, ShortLabelComparedAsItReads) {
    auto itemsWith = [](const char (&label)[12], uint16_t flags) {
        MciBuilder b;
        ServiceNode &s = b.AddService(0xD303);
        s.LabelValid = 1;
        SetLabelBytes(s.Label, label);
        s.LabelCharFlags = flags;
        b.AddAudio(s, 3);
        return ItemsOf(b.Mci());
    };
    const auto lounge = itemsWith("Jazz Lounge", 0xF000);
    const auto nights = itemsWith("Jazz Nights", 0xF000);
    // Flag bit 15 stands for the first character, so 0xF000 picks "Jazz" from both names. 0xF080
    // adds bit 7, the ninth character, and so gives another short label for the same full one.
    const auto jazzN = itemsWith("Jazz Nights", 0xF080);
    ASSERT_NE(Find(lounge, "service 0xD303/short"), nullptr);
    EXPECT_NE(Find(lounge, "service 0xD303/label")->compare, Find(nights, "service 0xD303/label")->compare);
    EXPECT_EQ(Find(lounge, "service 0xD303/short")->compare, Find(nights, "service 0xD303/short")->compare)
        << "both read \"Jazz\"";
    EXPECT_NE(Find(nights, "service 0xD303/short")->compare, Find(jazzN, "service 0xD303/short")->compare);
}

TEST(WatchItems, ComponentMoveKeepsItsKeyAndChangesOnlyTheSubChannel) {
    auto itemsOn = [](uint8_t subChId) {
        MciBuilder b;
        ServiceNode &s = b.AddService(0xD301);
        SetLongForm(b.AddAudio(s, subChId), 0, 0, 3, 72);
        return ItemsOf(b.Mci());
    };
    const auto before = itemsOn(1);
    const auto after = itemsOn(5);
    ASSERT_NE(Find(before, "service 0xD301/audio 0"), nullptr);
    ASSERT_NE(Find(after, "service 0xD301/audio 0"), nullptr);
    // The sub-channel items follow the component: 1 disappears and 5 turns up, so the second run
    // holds a missing item and a new one besides the move.
    EXPECT_NE(Find(before, "subchannel 1"), nullptr);
    EXPECT_EQ(Find(after, "subchannel 1"), nullptr);
    MciTracker tracker;
    tracker.AddCompleteRun(before, 480);
    // One run of 480 FIBs is below both limits, so subchannel 1 is not yet gone and subchannel 5
    // is only first seen. The component keeps its key, which lets the old and the new value be
    // paired and reported as a move.
    std::vector<ItemChange> changes = tracker.AddCompleteRun(after, 480);
    std::vector<std::string> kinds;
    for (const ItemChange &c : changes)
        if (c.type != ChangeType::FirstSeen) kinds.push_back(c.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"component-moved"}))
        << "the new sub-channel is first seen with the move, the old one not yet gone";
}

} // namespace

namespace {

TEST(WatchItems, SubChannelWithoutItsOrganisationIsNoItem) {
    // A run that began just before a reconfiguration: the component names
    // sub-channel 1, whose FIG 0/1 the run never decoded.
    MciBuilder b;
    ServiceNode &s = b.AddService(0xD301);
    // With neither SetShortForm nor SetLongForm called, the organisation fields stay zero. An item
    // made from them would differ from the real organisation seen in a later run and be logged as
    // a change that never happened.
    b.AddAudio(s, 1);
    // The counterpart with its organisation set shows that subchannel 1 is left out for its empty
    // fields, and not because the key is spelt differently.
    SetLongForm(b.AddAudio(b.AddService(0xD302), 2), 72, 0, 3, 72);
    const auto items = ItemsOf(b.Mci());
    EXPECT_EQ(Find(items, "subchannel 1"), nullptr);
    EXPECT_NE(Find(items, "subchannel 2"), nullptr);
}

} // namespace
