// The copy of the changing recording bundled in tests/data (the README's
// watch example plays it) is the recording the watch tests build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool/changing_recording.h"

TEST(ChangingRecording, BundledCopyIsTheBuiltRecording) {
    std::ifstream in(std::string(ENSCAN_TEST_DATA_DIR) + "/changing.fic", std::ios::binary);
    ASSERT_TRUE(in) << "tests/data/changing.fic is missing";
    const std::vector<uint8_t> bundled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> built = changing_recording::Build();
    if (bundled == built) return;
    // After a change to the builder: the new recording, to be copied over.
    const std::string fresh = std::string(ENSCAN_TEST_BIN_DIR) + "/changing.fic";
    std::ofstream out(fresh, std::ios::binary);
    out.write(reinterpret_cast<const char *>(built.data()), static_cast<std::streamsize>(built.size()));
    ADD_FAILURE() << "tests/data/changing.fic is not what the builder makes; the built one is in " << fresh;
}
