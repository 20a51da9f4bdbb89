/*
 * Links the radio library and checks that LibraryPresent() returns 1.
 */
#include <gtest/gtest.h>
namespace radio { int LibraryPresent(); }
TEST(RadioLibrary, Links) { EXPECT_EQ(radio::LibraryPresent(), 1); }
