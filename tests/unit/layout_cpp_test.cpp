// Record layouts seen from C++ (the C view is tests/layout/layout_c99.c).
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "enscan.h"

// Trivial copyability is what lets a record be copied or compared as raw bytes; a virtual function
// would add a hidden pointer and shift the fields.
TEST(RecordLayout, RecordsArePlainStructures) {
    EXPECT_TRUE(std::is_standard_layout_v<MCI>);
    EXPECT_TRUE(std::is_trivially_copyable_v<ServiceNode>);
    EXPECT_TRUE(std::is_standard_layout_v<StmAudNode>);
    EXPECT_TRUE(std::is_standard_layout_v<SCNode>);
    EXPECT_FALSE(std::is_polymorphic_v<FIDCNode>);
}

TEST(RecordLayout, ThirtyTwoBitOffsets) {
#if defined(__i386__) || defined(_M_IX86)
    EXPECT_EQ(sizeof(MCI), 152u);
    EXPECT_EQ(offsetof(MCI, Regions), 0x38u);
    EXPECT_EQ(sizeof(ServiceNode), 356u);
    EXPECT_EQ(offsetof(ServiceNode, AnnSwitches), 0x098u);
    // 0x160 is 352, and a four-byte pointer there ends at 356, the full size: this list head is
    // the last member.
    EXPECT_EQ(offsetof(ServiceNode, SCList), 0x160u);
    EXPECT_EQ(sizeof(StmAudNode), 200u);
    EXPECT_EQ(sizeof(StmDataNode), 200u);
    EXPECT_EQ(sizeof(FIDCNode), 192u);
    EXPECT_EQ(sizeof(SCNode), 212u);
    // 0x36 is 54, a multiple of 2 but not of 4, so this offset relies on the two-byte alignment of
    // UserApp checked below.
    EXPECT_EQ(offsetof(SCNode, UserApps), 0x36u);
    EXPECT_EQ(sizeof(UserApp), 26u);
    EXPECT_EQ(alignof(UserApp), 2u);
    EXPECT_EQ(sizeof(AnnSwitch), 8u);
    EXPECT_EQ(sizeof(RegionLTO), 16u);
#else
    GTEST_SKIP() << "the fixed layout applies to 32-bit x86";
#endif
}

TEST(RecordLayout, FieldsCommonToAllComponentNodesLineUp) {
    // Code that walks any component list reads these through one offset.
    EXPECT_EQ(offsetof(StmAudNode, Label), offsetof(SCNode, Label));
    EXPECT_EQ(offsetof(StmDataNode, Language), offsetof(FIDCNode, Language));
    EXPECT_EQ(offsetof(FIDCNode, LabelCharset), offsetof(SCNode, LabelCharset));
    // The names differ, but the type code sits at the same place in both nodes.
    EXPECT_EQ(offsetof(StmAudNode, ASCTy), offsetof(StmDataNode, DSCTy));
}
