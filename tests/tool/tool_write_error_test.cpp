// A report that cannot be written is a failed run: standard output on a
// full device gives status 1 and one line on standard error, for scan,
// watch and --help alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/tool_process.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

using namespace tool_process;

TEST(ToolWriteError, AFullStandardOutputIsStatus1AndOneLine) {
#if defined(_WIN32)
    GTEST_SKIP() << "no full device to write to here";
#else
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string corpus = std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/";
    for (const std::string &args : {"scan " + Quote(corpus + "basic.fic"), "scan " + Quote(corpus + "basic.eti") + " --format json",
                                   "watch " + Quote(corpus + "basic.fic") + " --runs 1", std::string("--help")}) {
        const std::filesystem::path err = ScratchDir() / "write-error.err";
        const std::string command = "\"" + EnscanExe() + "\" " + args + " </dev/null >/dev/full 2>\"" + err.string() + "\"";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << args;
        EXPECT_EQ(ReadFile(err), "enscan: standard output cannot be written: No space left on device\n") << args;
    }
#endif
}

} // namespace
