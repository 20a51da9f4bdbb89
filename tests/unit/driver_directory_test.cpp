// Where the POSIX library looks for DEMODLIB.dll first: the folder of its
// own file, or that folder's enscan/ when only that one holds a driver.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/platform_backend.h"

namespace {

// A scratch folder tree, removed afterwards.
class ScratchTree {
  public:
    ScratchTree() {
        char pattern[] = "/tmp/enscan-driverdir-XXXXXX";
        const char *made = mkdtemp(pattern);
        root_ = made ? made : "";
    }
    ~ScratchTree() {
        if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
    }
    const std::string &Root() const { return root_; }
    void Folder(const std::string &relative) const { mkdir((root_ + "/" + relative).c_str(), 0755); }
    void File(const std::string &relative) const {
        FILE *f = std::fopen((root_ + "/" + relative).c_str(), "w");
        if (f) std::fclose(f);
    }

  private:
    std::string root_;
};

std::string Answer(const std::string &ownFile) {
    char buffer[PATH_MAX + 32];
    unsigned int n = PosixDriverDirectory(ownFile.c_str(), buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return "<" + std::to_string(n) + ">";
    return std::string(buffer, n);
}

} // namespace

TEST(DriverDirectory, ChoosesTheFolderThatHoldsTheDriver) {
    struct Case {
        const char *name;
        bool besideLibrary;
        bool inSubfolder;
        const char *expected; // relative to the library's folder "lib"
    };
    const Case cases[] = {
        {"a real driver beside the library", true, false, "lib"},
        {"only the simulated driver in enscan/", false, true, "lib/enscan"},
        {"both: the one beside the library is never shadowed", true, true, "lib"},
        {"none: the library's folder, the load fails and the bare name follows", false, false, "lib"},
    };
    for (const Case &c : cases) {
        ScratchTree tree;
        ASSERT_FALSE(tree.Root().empty());
        tree.Folder("lib");
        tree.Folder("lib/enscan");
        tree.File("lib/libenscan.so.1");
        if (c.besideLibrary) tree.File("lib/DEMODLIB.dll");
        if (c.inSubfolder) tree.File("lib/enscan/DEMODLIB.dll");
        EXPECT_EQ(Answer(tree.Root() + "/lib/libenscan.so.1"), tree.Root() + "/" + c.expected) << c.name;
    }
}

TEST(DriverDirectory, AnswersLikeTheSystemDirectoryQuery) {
    // Too small a buffer: the size needed, the terminating zero counted.
    char small[4];
    EXPECT_EQ(PosixDriverDirectory("/nowhere/lib/libenscan.so", small, sizeof small), 13u);
    char buffer[64];
    EXPECT_EQ(PosixDriverDirectory("/nowhere/lib/libenscan.so", buffer, sizeof buffer), 12u);
    EXPECT_STREQ(buffer, "/nowhere/lib");
    EXPECT_EQ(PosixDriverDirectory("/libenscan.so", buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "/");
    EXPECT_EQ(PosixDriverDirectory("libenscan.so", buffer, sizeof buffer), 0u) << "no folder at all";
}

TEST(DriverDirectory, TheLinkedLibraryLooksInItsOwnFolder) {
    // These tests link the library's objects into the program, so its own
    // folder is the program's; the simulated driver was built beside it.
    char exe[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
    std::string expected(exe);
    expected.erase(expected.find_last_of('/'));
    char buffer[PATH_MAX + 32];
    PlatformSetSystemDirectoryOverride(nullptr);
    unsigned int n = PlatformGetSystemDirectory(buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buffer, n), expected);
}
#endif
