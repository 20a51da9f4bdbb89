// Where ENSCAN_Initialize looks for the driver: the system directory with
// the file name appended, for directories that fit the first query's
// buffer, that fit it without room for the name, and that do not fit it;
// and the load by bare name when there is no directory to look in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demodsim.h"
#include "enscan.h"
#include "platform/platform.h"
#include "support/run_helpers.h"
#include "support/trace_capture.h"

namespace {

// The driver's file name behind the directory and its separator.
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
const std::string kSuffix = std::string(1, kSeparator) + "DEMODLIB.dll";

class DriverLookup : public ::testing::Test {
protected:
    void SetUp() override {
        StartFromNothing();
    }
    void TearDown() override {
        ENSCAN_DeInitialize();
        PlatformSetSystemDirectoryOverride(nullptr);
    }
    TraceCapture trace; // also keeps the calls' lines off the test output
};

// A directory of exactly length characters that holds no driver.
std::string MissingDirectoryOfLength(size_t length) {
    std::string dir = TestBinDir() + kSuffix[0];
    dir.append(length - dir.size(), 'n');
    return dir;
}

struct DirectoryCase {
    const char *name;
    size_t length; // characters, without the terminating zero
};

class DriverLookupByLength : public DriverLookup, public ::testing::WithParamInterface<DirectoryCase> {};

// The first query's buffer holds 1024 characters with the zero. Up to 1010
// the name fits behind the directory; from 1011 to 1023 the directory fits
// but the name does not, and from 1024 on the directory does not fit: both
// ask again with a buffer made to measure. Every way, the whole path is
// tried, and when it holds no driver the bare name finds it.
TEST_P(DriverLookupByLength, TheWholePathIsTriedThenTheBareName) {
    const std::string dir = MissingDirectoryOfLength(GetParam().length);
    ASSERT_EQ(dir.size(), GetParam().length);
    PlatformSetSystemDirectoryOverride(dir.c_str());
    trace.Clear();
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "mware target dir = " + dir + kSuffix + "\n");
    EXPECT_EQ(lines[1], "Middleware Error: Fail to Load DEMODLIB DLL\n");
    EXPECT_EQ(lines[2], "Middleware do load DEMODLIB directly\n");
    EXPECT_EQ(lines[3], "Middleware do load DEMODLIB directly SUCCEED\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, DriverLookupByLength,
                         ::testing::Values(DirectoryCase{"NameFitsBehind", 1010},
                                           DirectoryCase{"NoRoomForTheName", 1011},
                                           DirectoryCase{"NoRoomForTheNameAtAll", 1023},
                                           DirectoryCase{"DirectoryJustTooLong", 1024},
                                           DirectoryCase{"DirectoryFarTooLong", 3000}),
                         [](const ::testing::TestParamInfo<DirectoryCase> &p) {
                             return std::string(p.param.name);
                         });

// A failed directory query leaves no path to try: straight to the bare name.
TEST_F(DriverLookup, NoSystemDirectoryLoadsByBareName) {
    PlatformSetSystemDirectoryOverride("");
    trace.Clear();
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Middleware do load DEMODLIB directly\n");
    EXPECT_EQ(lines[1], "Middleware do load DEMODLIB directly SUCCEED\n");
}

} // namespace
