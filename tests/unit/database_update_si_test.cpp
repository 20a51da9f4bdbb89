// User applications, programme number and type, announcement support and
// switching: where each entry lands and what is kept at each record bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "database/update.h"
#include "support/db_fixture.h"

namespace {

// Fills an entry, passes it to its update function together with the service list under head, then
// reads the nodes back field by field. User application, programme and announcement support
// entries name their service by SId. A switching entry carries only a cluster id and finds its
// service through the cluster lists that announcement support keeps. Where a test is about limits,
// the node is first filled with a marker such as 0xEE, so bytes that were not written can be told
// from bytes that were. Tests that loop over cases empty the list at the start of each round, so
// node pointers are good for one round only.
class ServiceInfoUpdate : public DbFixture {
protected:
    // The entry is value-initialised, so UADataLen is 0 and no data is carried until the caller
    // sets a length and bytes.
    static UserAppEntry OneUserApp(uint32_t sid, uint8_t scIdS) {
        UserAppEntry entry{};
        entry.SId = sid;
        entry.SCIdS = scIdS;
        entry.NumUserApps = 1;
        entry.UserApps[0].UAType = 0x2;
        return entry;
    }
};

// Six records at most; NumUserApps keeps the count as signalled; records
// beyond the count keep what they held.
TEST_F(ServiceInfoUpdate, UserAppKeepsTheFirstSixRecords) {
    // The counts lie below, at and above the six records a node holds.
    for (uint8_t count : {0, 1, 5, 6, 7, 8, 15}) {
        FreeDataBaseMemory(&head);
        StmAudNode *node = Audio(Service(0x1234), 1);
        for (UserApp &app : node->UserApps) {
            app.UAType = 0x7FF;
            app.UADataLen = 9;
            std::memset(app.UAData, 0xEE, sizeof app.UAData);
        }
        UserAppEntry entry{};
        entry.SId = 0x1234;
        entry.NumUserApps = count;
        // Records beyond the count are filled as well, so a copy that ignored NumUserApps would
        // show: with count 1, record 1 of the entry holds 0x101 but the node must still hold
        // 0x7FF.
        for (int i = 0; i < kMaxUserAppsInEntry; ++i) {
            entry.UserApps[i].UAType = static_cast<uint16_t>(0x100 + i);
            entry.UserApps[i].UADataLen = 2;
            std::memset(entry.UserApps[i].UAData, 0x10 + i, sizeof entry.UserApps[i].UAData);
        }

        EXPECT_TRUE(UpdateUserApp(&head, &entry));
        // The count is not clamped: 15 stays 15 although six records are stored. Code that walks a
        // node's UserApps has to cap the count at kMaxUserAppsInNode itself.
        EXPECT_EQ(node->NumUserApps, count);
        const int stored = std::min<int>(count, kMaxUserAppsInNode);
        for (int i = 0; i < kMaxUserAppsInNode; ++i) {
            SCOPED_TRACE("count " + std::to_string(count) + " record " + std::to_string(i));
            const UserApp &app = node->UserApps[i];
            if (i < stored) {
                EXPECT_EQ(app.UAType, 0x100 + i);
                EXPECT_EQ(app.UADataLen, 2);
                EXPECT_EQ(app.UAData[1], 0x10 + i);
                EXPECT_EQ(app.UAData[2], 0xEE); // beyond UADataLen: as it was
            } else {
                EXPECT_EQ(app.UAType, 0x7FF);
                EXPECT_EQ(app.UADataLen, 9);
            }
        }
        EXPECT_EQ(node->ReservedC6[0], 0);
        EXPECT_EQ(node->ReservedC6[1], 0);
    }
}

// At most 23 data bytes; UADataLen is kept within them too; nothing spills
// into the next record.
TEST_F(ServiceInfoUpdate, UserAppCopiesAtMostTwentyThreeDataBytes) {
    // Both sides of the limit and the largest value a byte can hold: 22 leaves the last data byte
    // alone, while 24 and 255 are both cut to 23.
    for (uint8_t length : {0, 1, 22, 23, 24, 255}) {
        FreeDataBaseMemory(&head);
        StmAudNode *node = Audio(Service(0x1234), 1);
        std::memset(node->UserApps, 0xEE, sizeof node->UserApps);
        UserAppEntry entry = OneUserApp(0x1234, 0);
        entry.UserApps[0].UADataLen = length;
        std::memset(entry.UserApps[0].UAData, 0x11, sizeof entry.UserApps[0].UAData);
        // NumUserApps is 1, so none of this second record may arrive; its 0x22 differs from both
        // the 0x11 data and the 0xEE marker.
        std::memset(&entry.UserApps[1], 0x22, sizeof entry.UserApps[1]);

        ASSERT_TRUE(UpdateUserApp(&head, &entry));
        const int kept = std::min<int>(length, kMaxUADataLen);
        const UserApp &app = node->UserApps[0];
        EXPECT_EQ(app.UADataLen, kept) << int(length);
        for (int b = 0; b < kMaxUADataLen; ++b)
            EXPECT_EQ(app.UAData[b], b < kept ? 0x11 : 0xEE) << int(length) << " byte " << b;
        // UAType is two bytes wide, so an untouched record reads as the marker twice.
        EXPECT_EQ(node->UserApps[1].UAType, 0xEEEE) << int(length);
    }
}

TEST_F(ServiceInfoUpdate, ClearUserAppEntryLeavesTheDataBytes) {
    UserAppEntry entry{};
    entry.SId = 0xE0401234;
    entry.SCIdS = 7;
    entry.NumUserApps = 15;
    for (UserApp &app : entry.UserApps) {
        app.UAType = 0x7FF;
        app.UADataLen = 23;
        std::memset(app.UAData, 0x5A, sizeof app.UAData);
    }
    EXPECT_TRUE(ClearUserAppEntry(&entry));
    EXPECT_EQ(entry.SId, 0u);
    EXPECT_EQ(entry.SCIdS, 0);
    EXPECT_EQ(entry.NumUserApps, 0);
    // Each record is reset, but only in its type and length. The old data bytes stay, and a
    // UADataLen of 0 is what marks them as not in use.
    for (const UserApp &app : entry.UserApps) {
        EXPECT_EQ(app.UAType, 0);
        EXPECT_EQ(app.UADataLen, 0);
        EXPECT_TRUE(std::all_of(std::begin(app.UAData), std::end(app.UAData),
                                [](uint8_t b) { return b == 0x5A; }));
    }
}

TEST_F(ServiceInfoUpdate, ProgNumFillsTheFirstServiceWithTheSIdAndIsOverwritten) {
    ServiceNode *first = Service(0x1234);
    // A second node with the same SId: the search stops at the first match in list order, so this
    // one must stay empty.
    ServiceNode *second = Service(0x1234);
    ProgNumEntry entry{};
    entry.SId = 0x1234;
    entry.PNum = 0xABCD;
    entry.ContinuationFlag = 1;
    entry.UpdateFlag = 1;
    entry.NewSId = 0x4321;
    entry.NewPNum = 0x1357;
    entry.FigHeader = 0x50;
    // Nine different values, so a shifted or shortened copy fails the comparison.
    for (int i = 0; i < 9; ++i) entry.Raw[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_TRUE(UpdateProgNum(&head, &entry));
    EXPECT_EQ(first->ProgNumValid, 1);
    EXPECT_EQ(first->PNSId, 0x1234);
    EXPECT_EQ(first->PNum, 0xABCD);
    EXPECT_EQ(first->ContinuationFlag, 1);
    EXPECT_EQ(first->UpdateFlag, 1);
    EXPECT_EQ(first->NewSId, 0x4321);
    EXPECT_EQ(first->NewPNum, 0x1357);
    EXPECT_EQ(first->ProgNumFigHeader, 0x50);
    EXPECT_EQ(std::memcmp(first->ProgNumRaw, entry.Raw, 9), 0);
    EXPECT_EQ(first->ProgTypeValid, 0); // the next field is not touched
    EXPECT_EQ(second->ProgNumValid, 0);

    // The flag goes from 1 back to 0, which shows that a repeated entry replaces the stored values
    // instead of merging with them.
    entry.PNum = 0x1111;
    entry.ContinuationFlag = 0;
    ASSERT_TRUE(UpdateProgNum(&head, &entry));
    EXPECT_EQ(first->PNum, 0x1111);
    EXPECT_EQ(first->ContinuationFlag, 0);

    entry.SId = 0x9999;
    EXPECT_FALSE(UpdateProgNum(&head, &entry));
}

TEST_F(ServiceInfoUpdate, ProgTypeFillsTheServiceAndAllRawBytes) {
    ServiceNode *service = Service(0x1234);
    ProgTypeEntry entry{};
    entry.SId = 0x1234;
    entry.SDFlag = 1;
    entry.PSFlag = 1;
    entry.LFlag = 0;
    entry.CCFlag = 0;
    // Language and CompCode have all bits set, so a mask on the way into the node would show.
    entry.Language = 0xFF;
    entry.IntCode = 0x1F;
    entry.CompCode = 0xFF;
    entry.FigHeader = 0x51;
    for (int i = 0; i < kProgTypeRawSize; ++i) entry.Raw[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(UpdateProgType(&head, &entry));
    EXPECT_EQ(service->ProgTypeValid, 1);
    EXPECT_EQ(service->PTySId, 0x1234);
    EXPECT_EQ(service->SDFlag, 1);
    EXPECT_EQ(service->PTyPSFlag, 1);
    EXPECT_EQ(service->LFlag, 0);
    EXPECT_EQ(service->CCFlag, 0);
    EXPECT_EQ(service->Language, 0xFF);
    EXPECT_EQ(service->IntCode, 0x1F);
    EXPECT_EQ(service->CompCode, 0xFF);
    EXPECT_EQ(service->ProgTypeFigHeader, 0x51);
    EXPECT_EQ(std::memcmp(service->ProgTypeRaw, entry.Raw, kProgTypeRawSize), 0);
    EXPECT_EQ(service->AnnSupportValid, 0); // the next field is not touched

    entry.SId = 0x9999;
    EXPECT_FALSE(UpdateProgType(&head, &entry));
}

// NumClusters is kept within the 23 slots; the raw bytes within the 29 of
// AnnSupportRaw; the switching slots are never touched.
TEST_F(ServiceInfoUpdate, AnnSupportKeepsClustersWithinTheSlots) {
    struct Case {
        uint8_t numClusters;
        uint8_t keptClusters;
        int rawBytes;
    };
    // The raw length is 5 bytes plus the signalled cluster count, capped at 29. It follows the
    // signalled count and not the kept one: 24 clusters keep 23 ids but 29 raw bytes, where 5 + 23
    // would give 28; 31 would need 36 and is cut to 29.
    const Case cases[] = {{0, 0, 5}, {3, 3, 8}, {23, 23, 28}, {24, 23, 29}, {31, 23, 29}};
    for (const Case &c : cases) {
        FreeDataBaseMemory(&head);
        ServiceNode *service = Service(0x1234);
        std::memset(service->ClusterIds, 0xEE, sizeof service->ClusterIds);
        std::memset(service->AnnSupportRaw, 0xEE, sizeof service->AnnSupportRaw);
        // A switching slot filled beforehand, to prove that new announcement support leaves it as
        // it was.
        service->AnnSwitches[0].Valid = 1;
        service->AnnSwitches[0].SubChId = 9;

        AnnSupportEntry entry{};
        entry.SId = 0x1234;
        entry.ASuFlags = 0x8001;
        entry.NumClusters = c.numClusters;
        entry.FigHeader = 0x52;
        for (int i = 0; i < kMaxClusterIds; ++i) entry.ClusterIds[i] = static_cast<uint8_t>(i + 1);
        std::memset(entry.Raw, 0x33, sizeof entry.Raw);
        ASSERT_TRUE(UpdateAnnSupport(&head, &entry));

        SCOPED_TRACE("NumClusters " + std::to_string(c.numClusters));
        EXPECT_EQ(service->AnnSupportValid, 1);
        EXPECT_EQ(service->ASuSId, 0x1234);
        EXPECT_EQ(service->ASuFlags, 0x8001);
        EXPECT_EQ(service->AnnSupportFigHeader, 0x52);
        EXPECT_EQ(service->NumClusters, c.keptClusters);
        for (int i = 0; i < kMaxClusterIds; ++i)
            EXPECT_EQ(service->ClusterIds[i], i < c.keptClusters ? i + 1 : 0xEE) << "id " << i;
        for (int i = 0; i < kAnnSupportRawNodeSize; ++i)
            EXPECT_EQ(service->AnnSupportRaw[i], i < c.rawBytes ? 0x33 : 0xEE) << "raw " << i;
        EXPECT_EQ(service->AnnSwitches[0].Valid, 1);
        EXPECT_EQ(service->AnnSwitches[0].SubChId, 9);
    }
    AnnSupportEntry other{};
    other.SId = 0x9999;
    EXPECT_FALSE(UpdateAnnSupport(&head, &other));
}

// Only the first service with announcement support that lists the
// cluster, in the slot of the cluster's position.
TEST_F(ServiceInfoUpdate, AnnSwitchFillsOnlyTheFirstServiceListingTheCluster) {
    struct Case {
        uint8_t clusterId;
        // Empty when no service qualifies; the update must then return false.
        Names slots; // "s<service>.<slot>"
    };
    // Cluster 4 is listed by s1 alone, which has no announcement support, so nothing is filled.
    // Cluster 7 is second in s2's list, hence slot 1.
    const Case cases[] = {
        {7, {"s2.1"}}, // s1 lists it without announcement support, s3 after s2
        {3, {"s2.0"}},
        {8, {"s3.0"}},
        {9, {}},       // s3 holds 9 beyond its NumClusters
        {4, {}},
    };
    for (const Case &c : cases) {
        FreeDataBaseMemory(&head);
        // Sets the node fields directly, so this test does not depend on UpdateAnnSupport.
        auto listing = [&](uint32_t sid, uint8_t valid, std::initializer_list<uint8_t> ids) {
            ServiceNode *s = Service(sid);
            s->AnnSupportValid = valid;
            s->NumClusters = static_cast<uint8_t>(ids.size());
            std::copy(ids.begin(), ids.end(), s->ClusterIds);
        };
        listing(0x1001, 0, {7, 4});
        listing(0x1002, 1, {3, 7});
        listing(0x1003, 1, {8, 7});
        // The third service has NumClusters 2, so index 2 is just past its list and must not be
        // searched.
        head.Next->Next->Next->ClusterIds[2] = 9;

        AnnSwitchEntry entry{};
        entry.ClusterId = c.clusterId;
        entry.ASwFlags = 0x0003;
        entry.NewFlag = 1;
        entry.RegionFlag = 1;
        entry.SubChId = 0x21;
        entry.RegionId = 0x3F;
        EXPECT_EQ(UpdateAnnSwitch(&head, &entry), !c.slots.empty()) << int(c.clusterId);

        Names filled;
        int position = 1;
        for (ServiceNode *s = head.Next; s; s = s->Next, ++position) {
            // Looks at every slot of every service, also past NumClusters, so a switch stored in a
            // wrong or additional place ends up in filled and breaks the comparison below.
            for (int j = 0; j < kMaxClusterIds; ++j) {
                const AnnSwitch &slot = s->AnnSwitches[j];
                if (!slot.Valid) continue;
                filled.push_back("s" + std::to_string(position) + "." + std::to_string(j));
                EXPECT_EQ(slot.ASwFlags, 0x0003);
                EXPECT_EQ(slot.NewFlag, 1);
                EXPECT_EQ(slot.RegionFlag, 1);
                EXPECT_EQ(slot.SubChId, 0x21);
                EXPECT_EQ(slot.RegionId, 0x3F);
                EXPECT_EQ(slot.Reserved1, 0);
            }
        }
        EXPECT_EQ(filled, c.slots) << "cluster " << int(c.clusterId);
    }
}

} // namespace
