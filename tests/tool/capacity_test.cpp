// The capacity map: CUs used of the 864, free ranges, overlaps and
// sub-channels past the last CU, from organisations built in memory; and
// how the table and the JSON show it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "capacity.h"
#include "report_json.h"
#include "report_table.h"
#include "tool/json_check.h"
#include "tool/mci_builder.h"

namespace {

// Builds organisations in memory, runs them through MapCapacity, FormatTable or FormatJson, and
// compares the results with numbers worked out by hand. AddSubChannels lays out the input, while
// Ranges and Overlaps flatten result lists into short strings so that one case row can state a
// whole map. CapacityBlock cuts the capacity lines out of the full table. A sub-channel of size n
// at start s covers CUs s to s + n - 1, with both ends of a range included.
struct Sub {
    uint8_t id;
    uint16_t start;
    uint16_t size; // long form, EEP 1-A
};

// One service with a stream audio component per sub-channel.
void AddSubChannels(MciBuilder &b, const std::vector<Sub> &subs) {
    ServiceNode &s = b.AddService(0x4A01);
    // Option 0 with level 1 is EEP 1-A, which needs 12 CUs for each 8 kbit/s; the size passes
    // through unchanged, so the cases can use sizes that fit no bit rate.
    for (const Sub &sub : subs) SetLongForm(b.AddAudio(s, sub.id), sub.start, 0, 1, sub.size);
}

// Joins ranges as "first-last" with single spaces, such as "0-9 30-39"; an empty list gives an
// empty string.
std::string Ranges(const std::vector<CuRange> &ranges) {
    std::string text;
    for (const CuRange &r : ranges) text += (text.empty() ? "" : " ") + std::to_string(r.first) + "-" + std::to_string(r.last);
    return text;
}

// Writes each pair as "id&id:first-last"; one shared CU gives equal ends, as in "1&2:10-10".
std::string Overlaps(const std::vector<CuOverlap> &overlaps) {
    std::string text;
    for (const CuOverlap &o : overlaps)
        text += (text.empty() ? "" : " ") + std::to_string(o.first) + "&" + std::to_string(o.second) + ":" +
                std::to_string(o.range.first) + "-" + std::to_string(o.range.last);
    return text;
}

TEST(CapacityMap, UsedFreeAndOverlaps) {
    struct Case {
        const char *what;
        std::vector<Sub> subs;
        // A CU counts once however many sub-channels claim it, and only up to CU 863. In the
        // partial overlap 96 + 60 - 6 shared CUs gives 150; for 20 CUs from 850 only 850-863
        // count, which is 14.
        unsigned used;
        const char *free;
        // Overlaps are listed pair by pair, so three sub-channels meeting in CU 10 give three
        // entries rather than one.
        const char *overlaps;
        // Map order is by start address, with the lower id first when starts are equal.
        // Sub-channels of size 0 or wholly past the end keep their place in it although they use
        // no CU.
        const char *order; // SubChIds in map order
    } cases[] = {
        {"nothing organised", {}, 0, "0-863", "", ""},
        {"back to back from 0", {{1, 0, 96}, {2, 96, 58}}, 154, "154-863", "", "1 2"},
        {"every CU taken", {{1, 0, 432}, {2, 432, 432}}, 864, "", "", "1 2"},
        {"gaps before, between and after", {{5, 10, 20}, {6, 40, 10}}, 30, "0-9 30-39 50-863", "", "5 6"},
        {"listed out of address order", {{9, 500, 12}, {3, 0, 12}}, 24, "12-499 512-863", "", "3 9"},
        {"partial overlap", {{1, 0, 96}, {2, 90, 60}}, 150, "150-863", "1&2:90-95", "1 2"},
        {"one inside another", {{1, 100, 50}, {2, 110, 10}}, 50, "0-99 150-863", "1&2:110-119", "1 2"},
        {"same start, lower id first", {{7, 0, 12}, {4, 0, 24}}, 24, "24-863", "4&7:0-11", "4 7"},
        {"three sharing one CU", {{1, 0, 11}, {2, 10, 1}, {3, 10, 5}}, 15, "15-863",
         "1&2:10-10 1&3:10-10 2&3:10-10", "1 2 3"},
        {"adjacent is no overlap", {{1, 0, 10}, {2, 10, 10}}, 20, "20-863", "", "1 2"},
        {"past the last CU", {{1, 850, 20}}, 14, "0-849", "", "1"},
        {"wholly past the last CU", {{1, 1000, 20}, {2, 0, 12}}, 12, "12-863", "", "2 1"},
        {"size 0 takes nothing", {{1, 100, 0}, {2, 0, 12}}, 12, "12-863", "", "2 1"},
    };
    for (const Case &c : cases) {
        // A new builder for each case keeps sub-channels of earlier rows out of the map.
        MciBuilder b;
        AddSubChannels(b, c.subs);
        CapacityMap map = MapCapacity(b.Mci());
        EXPECT_EQ(map.total, 864u) << c.what;
        EXPECT_EQ(map.used, c.used) << c.what;
        EXPECT_EQ(map.Free(), 864 - c.used) << c.what;
        EXPECT_EQ(Ranges(map.freeRanges), c.free) << c.what;
        EXPECT_EQ(Overlaps(map.overlaps), c.overlaps) << c.what;
        std::string order;
        for (const PlacedSubChannel &s : map.subChannels) order += (order.empty() ? "" : " ") + std::to_string(s.subChId);
        EXPECT_EQ(order, c.order) << c.what;
        // Unplaced means that no organisation is known. A size of 0 or a start past the end is
        // still an organisation, so such sub-channels must not appear here.
        EXPECT_TRUE(map.unplaced.empty()) << c.what;
    }
}

TEST(CapacityMap, CusPastTheEnd) {
    MciBuilder b;
    AddSubChannels(b, {{1, 850, 20}, {2, 1000, 23}, {3, 0, 864}});
    CapacityMap map = MapCapacity(b.Mci());
    ASSERT_EQ(map.subChannels.size(), 3u);
    // The map is sorted by start, so the input order 1, 2, 3 comes back as 3, 1, 2.
    EXPECT_EQ(map.subChannels[0].beyondEnd, 0u); // 3: exactly the 864
    EXPECT_EQ(map.subChannels[1].beyondEnd, 6u); // 1: CUs 864-869
    // Sub-channel 2 lies wholly past the end, so the excess is its own 23 CUs and not the distance
    // from CU 864 to its last CU, which would be 159.
    EXPECT_EQ(map.subChannels[2].beyondEnd, 23u);
    // The 14 CUs of sub-channel 1 that are in range already belong to sub-channel 3, and the rest
    // are not counted, so the total stays at 864.
    EXPECT_EQ(map.used, 864u);
}

TEST(CapacityMap, SizesFromBothForms) {
    // UEP sizes come from the table index; a shared packet sub-channel
    // counts once, organised in the first service only.
    MciBuilder b;
    ServiceNode &radio = b.AddService(0x4A01);
    // Only the start and the table index are given here; the size, level and bit rate expected
    // below have to come from the UEP table.
    SetShortForm(b.AddAudio(radio, 1, 0), 0, 35); // 96 CUs
    SCNode &first = b.AddPacket(radio, 1);
    first.SubChId = 10;
    first.PacketAddr = 1;
    SetLongForm(first, 96, 1, 3, 18); // EEP 3-B, 18 CUs
    ServiceNode &data = b.AddService(0xE0D10001, true);
    SCNode &second = b.AddPacket(data, 2);
    // The second service names the same sub-channel at another packet address and carries no
    // organisation of its own. The map must still list sub-channel 10 once, with the organisation
    // from the first service.
    second.SubChId = 10;
    second.PacketAddr = 2;
    CapacityMap map = MapCapacity(b.Mci());
    ASSERT_EQ(map.subChannels.size(), 2u);
    EXPECT_EQ(map.subChannels[0].size, 96u);
    EXPECT_EQ(map.subChannels[0].protection, "UEP index 35, level 3");
    EXPECT_EQ(map.subChannels[0].bitrateKbps, 128u);
    EXPECT_EQ(map.subChannels[1].size, 18u);
    EXPECT_EQ(map.subChannels[1].bitrateKbps, 32u);
    // CUs 0-95 and 96-113 lie back to back: 96 + 18 = 114, with no overlap. Counting the shared
    // sub-channel twice would give 132.
    EXPECT_EQ(map.used, 114u);
    EXPECT_TRUE(map.overlaps.empty());
}

TEST(CapacityMap, SubChannelsWithoutOrganisation) {
    // Two sub-channels without FIG 0/1: neither can be the genuine all-zero
    // one, so both are left unplaced and their CUs count as free.
    MciBuilder b;
    ServiceNode &s = b.AddService(0x4A01);
    // This is the one sub-channel with an organisation. It starts at CU 0 as well, but its size of
    // 48 tells it apart from one whose fields are all zero.
    SetLongForm(b.AddAudio(s, 1), 0, 0, 1, 48);
    b.AddAudio(s, 12);
    b.AddStreamData(s, 8, 5);
    SCNode &packet = b.AddPacket(s, 3); // no FIG 0/3 yet: names no sub-channel
    (void)packet;
    CapacityMap map = MapCapacity(b.Mci());
    // The ids come back in ascending order although 12 was added before 8. The packet component
    // adds no entry, since it has no sub-channel id yet.
    EXPECT_EQ(map.unplaced, (std::vector<uint8_t>{8, 12}));
    ASSERT_EQ(map.subChannels.size(), 1u);
    EXPECT_EQ(map.used, 48u);
}

// Returns the lines from the first one that starts with "Capacity" up to, but not including, the
// next empty line or the end of the text. Without such a line the result is empty, and the
// comparison in the caller fails.
std::vector<std::string> CapacityBlock(const std::string &table) {
    std::vector<std::string> block;
    std::istringstream in(table);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Capacity", 0) == 0) inside = true;
        if (inside && line.empty()) break;
        if (inside) block.push_back(line);
    }
    return block;
}

TEST(CapacityTable, MapInAddressOrderWithGapsAndOverlaps) {
    MciBuilder b;
    // Sub-channel 2 is listed before 1 to show that the table sorts by address. CUs 0-149, 200 and
    // 860-863 are used: 150 + 1 + 4 = 155. The free CUs are 50 + 659 = 709.
    AddSubChannels(b, {{2, 90, 60}, {1, 0, 96}, {3, 200, 1}, {4, 860, 10}});
    // AddSubChannels does not return its service, so it is reached through the list. Sub-channels
    // 9 and 11 get no organisation and must show up only in the "Not placed" line.
    b.AddAudio(*b.Mci().ServiceList->Next, 9);
    b.AddAudio(*b.Mci().ServiceList->Next, 11);
    std::vector<std::string> expected = {
        "Capacity              155 of 864 CUs used, 709 free (CU 150-199, 201-859), overlapping: sub-channels 1 and 2 in "
        "CU 90-95, past CU 863: sub-channel 4",
        "  CU 0-95             sub-channel 1, 96 CUs",
        "  CU 90-149           sub-channel 2, 60 CUs, overlaps sub-channel 1 in CU 90-95",
        "  CU 150-199          free, 50 CUs",
        "  CU 200              sub-channel 3, 1 CU",
        "  CU 201-859          free, 659 CUs",
        "  CU 860-869          sub-channel 4, 10 CUs, 6 CUs past CU 863",
        "  Not placed          sub-channels 9, 11 (organisation not received)",
    };
    EXPECT_EQ(CapacityBlock(FormatTable(b.Mci(), {"crafted.fic", 480})), expected);
}

TEST(CapacityTable, FullAndEmpty) {
    MciBuilder full;
    AddSubChannels(full, {{1, 0, 864}});
    EXPECT_EQ(CapacityBlock(FormatTable(full.Mci(), {"full.fic", 480})),
              (std::vector<std::string>{"Capacity              864 of 864 CUs used, none free",
                                        "  CU 0-863            sub-channel 1, 864 CUs"}));
    // With no service at all the map still exists, as one free range over all 864 CUs.
    MciBuilder empty;
    EXPECT_EQ(CapacityBlock(FormatTable(empty.Mci(), {"empty.fic", 480})),
              (std::vector<std::string>{"Capacity              0 of 864 CUs used, 864 free (CU 0-863)",
                                        "  CU 0-863            free, 864 CUs"}));
}

TEST(CapacityJson, SameNumbersAsTheTable) {
    MciBuilder b;
    // Sub-channels 1 and 2 together use CUs 0-149. Sub-channel 3 has size 0, so it has no last CU
    // and no bit rate; both are null in the JSON, and CU 300 stays inside the free range. The 60
    // CUs of sub-channel 2 give 60 / 12 * 8 = 40 kbit/s.
    AddSubChannels(b, {{1, 0, 96}, {2, 90, 60}, {3, 300, 0}});
    b.AddAudio(*b.Mci().ServiceList->Next, 9);
    ReportContext context;
    context.run.countUsed = 480;
    std::string j = FormatJson(&b.Mci(), context);
    ASSERT_TRUE(JsonSyntaxCheck::Valid(j)) << j;
    // The capacity object with its line breaks and indentation removed.
    std::string capacity;
    // If the key is missing, find returns npos, the loop does not run, and each search below fails
    // with an empty text. Otherwise the copy runs on to the end of the document.
    for (size_t i = j.find("\"capacity\": {"); i < j.size(); ++i) {
        // Only the newline and the spaces directly after it are dropped. Spaces inside a line
        // stay, which is why the expected texts keep the one after each colon.
        if (j[i] == '\n') {
            while (i + 1 < j.size() && j[i + 1] == ' ') ++i;
            continue;
        }
        capacity += j[i];
    }
    for (const char *needle : {
             "\"total\": 864,\"used\": 150,\"free\": 714,",
             "{\"SubChId\": 2,\"start\": 90,\"end\": 149,\"size\": 60,\"beyond_end\": 0,"
             "\"protection\": \"EEP 1-A\",\"bitrate_kbps\": 40}",
             "{\"SubChId\": 3,\"start\": 300,\"end\": null,\"size\": 0,\"beyond_end\": 0,"
             "\"protection\": \"EEP 1-A\",\"bitrate_kbps\": null}",
             "\"free_ranges\": [{\"start\": 150,\"end\": 863,\"size\": 714}]",
             "\"overlaps\": [{\"SubChIds\": [1, 2],\"start\": 90,\"end\": 95,\"size\": 6}]",
             "\"unplaced\": [9]}",
         })
        EXPECT_NE(capacity.find(needle), std::string::npos) << needle << "\n" << capacity;
}

// Without an MCI the key must remain with the value null, so that a reader can tell an unknown
// capacity from an empty ensemble's 864 free CUs.
TEST(CapacityJson, NullWithoutMci) {
    ReportContext context;
    context.run.outcome = RunOutcome::TimedOut;
    std::string j = FormatJson(nullptr, context);
    EXPECT_NE(j.find("\"capacity\": null"), std::string::npos) << j;
}

} // namespace
