// The two operations that look for a component by its SCIdS over a
// service's four lists, each in its own order: a user application entry
// (FIG 0/13) searches audio, stream data, packet, FIDC; a component label
// (FIG 1/4) searches packet, FIDC, stream data, audio. One table of list
// layouts keyed by operation, and one of services sharing the SId.
#include <gtest/gtest.h>

#include <cstring>

#include "database/update.h"
#include "support/db_fixture.h"

namespace {

enum class Op { UserApp, ComponentLabel };

const char *NameOf(Op op) { return op == Op::UserApp ? "user application" : "component label"; }

class SearchOrder : public DbFixture {
protected:
    // Applies the operation to the SId and SCIdS; answers what it reports.
    int Apply(Op op, uint32_t sid, uint8_t scIdS) {
        if (op == Op::UserApp) {
            UserAppEntry entry{};
            entry.SId = sid;
            entry.SCIdS = scIdS;
            entry.NumUserApps = 1;
            entry.UserApps[0].UAType = 0x2;
            return UpdateUserApp(&head, &entry) ? kLabelStored : kLabelNotFound;
        }
        CompLabelEntry entry{};
        std::memcpy(entry.Label, "component       ", sizeof entry.Label);
        entry.SId = sid;
        entry.SCIdS = scIdS;
        return SetComponentLabel(&head, &entry);
    }
    // The nodes that hold what the operation stores.
    Names Reached(Op op) {
        if (op == Op::UserApp) return NodesWhere([](const auto &n) { return n.NumUserApps != 0; });
        return NodesWhere([](const auto &n) { return n.LabelValid == 1; });
    }
};

struct LayoutCase {
    Op op;
    uint8_t audio, data, packet, fidc; // SCIdS of each node, or kNoNode
    uint8_t scIdS;
    Names reached;
};

// The first node in the operation's order whose SCIdS matches gets it;
// SCIdS 0 of two kinds reaches the one that comes first in that order.
TEST_F(SearchOrder, FirstMatchInTheOperationsOrder) {
    const LayoutCase cases[] = {
        {Op::UserApp, 5, 5, 5, 5, 5, {"s1.aud1"}},
        {Op::UserApp, 1, 5, 5, 5, 5, {"s1.data2"}},
        {Op::UserApp, 1, 1, 5, 5, 5, {"s1.sc4"}},
        {Op::UserApp, 1, 1, 1, 5, 5, {"s1.fidc3"}},
        {Op::UserApp, 1, 1, 1, 1, 5, {}},
        {Op::UserApp, 0, kNoNode, 0, kNoNode, 0, {"s1.aud1"}},
        {Op::UserApp, kNoNode, 0, 0, 0, 0, {"s1.data2"}},
        {Op::ComponentLabel, 5, 5, 5, 5, 5, {"s1.sc4"}},
        {Op::ComponentLabel, 5, 5, 1, 5, 5, {"s1.fidc3"}},
        {Op::ComponentLabel, 5, 5, 1, 1, 5, {"s1.data2"}},
        {Op::ComponentLabel, 5, 1, 1, 1, 5, {"s1.aud1"}},
        {Op::ComponentLabel, 1, 1, 1, 1, 5, {}},
        {Op::ComponentLabel, 0, kNoNode, 0, kNoNode, 0, {"s1.sc4"}},
        {Op::ComponentLabel, 0, 0, kNoNode, kNoNode, 0, {"s1.data2"}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.op)) + ", SCIdS of audio, data, packet, FIDC: " +
                     std::to_string(c.audio) + "," + std::to_string(c.data) + "," + std::to_string(c.packet) +
                     "," + std::to_string(c.fidc));
        FreeDataBaseMemory(&head);
        OneOfEachKind(Service(0x1234), c.audio, c.data, c.packet, c.fidc);
        EXPECT_EQ(Apply(c.op, 0x1234, c.scIdS), c.reached.empty() ? kLabelNotFound : kLabelStored);
        EXPECT_EQ(Reached(c.op), c.reached);
    }
}

// A service with the SId but no match, and one with another SId, are
// passed over; the first later service with the SId and a match gets it,
// and the search ends there.
TEST_F(SearchOrder, SearchGoesOnToTheNextServiceWithTheSId) {
    struct Case {
        Op op;
        uint8_t audio, data, packet, fidc; // the third service's nodes
        Names reached;
    };
    const Case cases[] = {
        {Op::UserApp, kNoNode, kNoNode, 5, kNoNode, {"s3.sc4"}},
        {Op::UserApp, 5, kNoNode, kNoNode, kNoNode, {"s3.aud1"}},
        {Op::ComponentLabel, 5, kNoNode, kNoNode, kNoNode, {"s3.aud1"}},
        {Op::ComponentLabel, kNoNode, kNoNode, 5, kNoNode, {"s3.sc4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(NameOf(c.op));
        FreeDataBaseMemory(&head);
        OneOfEachKind(Service(0x1234), 1, 1, 1, 1);
        OneOfEachKind(Service(0x5678), 5, 5, 5, 5);
        OneOfEachKind(Service(0x1234), c.audio, c.data, c.packet, c.fidc);
        OneOfEachKind(Service(0x1234), 5, 5, 5, 5);
        EXPECT_EQ(Apply(c.op, 0x1234, 5), kLabelStored);
        EXPECT_EQ(Reached(c.op), c.reached);
        if (c.op == Op::ComponentLabel) {
            // A label already held answers 2; the fourth service is not tried.
            EXPECT_EQ(Apply(c.op, 0x1234, 5), kLabelAlreadyStored);
            EXPECT_EQ(Reached(c.op), c.reached);
        }
    }
}

} // namespace
