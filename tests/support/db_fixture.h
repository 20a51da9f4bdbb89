// A service list built directly through the store, without FIC_Init or a
// ring: a local head, services and components added with the store's own
// operations, released and leak-checked at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/db_alloc.h"
#include "database/store.h"

class DbFixture : public ::testing::Test {
protected:
    DbFixture() { std::memset(&head, 0, sizeof head); }

    void TearDown() override {
        DbFailAllocation(0);
        EXPECT_TRUE(FreeDataBaseMemory(&head));
        EXPECT_EQ(DbLiveAllocations(), liveAtStart) << "records leaked";
    }

    // 16-bit SIds make programme services, wider ones data services.
    ServiceNode *Service(uint32_t sid) {
        ServiceNode *service = AddService(&head, sid > 0xFFFF ? 1 : 0, sid, 0);
        EXPECT_NE(service, nullptr);
        return service;
    }
    StmAudNode *Audio(ServiceNode *service, uint8_t subChId, uint8_t scIdS = 0) {
        StmAudNode *node = AddStmAudNode(service, subChId, 0, 0, 0);
        node->SCIdS = scIdS;
        return node;
    }
    StmDataNode *Data(ServiceNode *service, uint8_t subChId, uint8_t scIdS = 0) {
        ServiceOrgEntry entry{};
        entry.TMId = 1;
        entry.SubChId = subChId;
        StmDataNode *node = AddStmDataNode(service, &entry);
        node->SCIdS = scIdS;
        return node;
    }
    FIDCNode *Fidc(ServiceNode *service, uint8_t fidcId, uint8_t scIdS = 0) {
        ServiceOrgEntry entry{};
        entry.TMId = 2;
        entry.FIDCId = fidcId;
        FIDCNode *node = AddFIDCNode(service, &entry);
        node->SCIdS = scIdS;
        return node;
    }
    // subChId and scIdS stand in for what FIG 0/3 and FIG 0/8 would set.
    SCNode *Packet(ServiceNode *service, uint16_t scId, uint8_t subChId = 0, uint8_t scIdS = 0) {
        ServiceOrgEntry entry{};
        entry.TMId = 3;
        entry.SCId = scId;
        SCNode *node = AddSCNode(service, &entry);
        node->SubChId = subChId;
        node->SCIdS = scIdS;
        return node;
    }

    // One node per list (keys: audio 1, data 2, FIDC 3, packet 4) with the
    // SCIdS given for each, or no node for kNoNode.
    static constexpr uint8_t kNoNode = 0xFF;
    void OneOfEachKind(ServiceNode *s, uint8_t audio, uint8_t data, uint8_t packet, uint8_t fidc) {
        if (audio != kNoNode) Audio(s, 1, audio);
        if (data != kNoNode) Data(s, 2, data);
        if (fidc != kNoNode) Fidc(s, 3, fidc);
        if (packet != kNoNode) Packet(s, 4, 0, packet);
    }

    // Names of the component nodes for which matches(node) holds, in list
    // order: "s<service position>.<list><key>", e.g. "s2.aud5", "s1.sc16".
    // matches is called with every kind of node.
    template <typename Matches>
    std::vector<std::string> NodesWhere(Matches matches) {
        std::vector<std::string> names;
        int position = 1;
        for (ServiceNode *s = head.Next; s; s = s->Next, ++position) {
            for (StmAudNode *n = s->StmAudList; n; n = n->Next)
                if (matches(*n)) names.push_back(Name(position, "aud", n->SubChId));
            for (StmDataNode *n = s->StmDataList; n; n = n->Next)
                if (matches(*n)) names.push_back(Name(position, "data", n->SubChId));
            for (FIDCNode *n = s->FIDCList; n; n = n->Next)
                if (matches(*n)) names.push_back(Name(position, "fidc", n->FIDCId));
            for (SCNode *n = s->SCList; n; n = n->Next)
                if (matches(*n)) names.push_back(Name(position, "sc", n->SCId));
        }
        return names;
    }

    static std::string Name(int position, const char *list, unsigned key) {
        char text[32];
        std::snprintf(text, sizeof text, "s%d.%s%u", position, list, key);
        return text;
    }

    ServiceNode head;
    const long liveAtStart = DbLiveAllocations();
};

using Names = std::vector<std::string>;
