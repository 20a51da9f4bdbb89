/*
 * Exercises the platform layer's threads, lock, timers, library loading and system directory query
 * through their real effects. The timer tests share two atomics that CountingTimer writes, so a
 * test that counts firings clears g_fired first. They pump messages on the thread that set the
 * timer to let it fire. Settings that outlast a call, such as the observer, the forced failure and
 * the directory override, are put back within the test that made them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/message_pump.h"

namespace {

// The timer callback is a plain function and can capture nothing, so its results reach the tests
// through these globals.
std::atomic<int> g_fired{0};
std::atomic<uintptr_t> g_lastId{0};

void ES_STDCALL CountingTimer(void *, unsigned int, uintptr_t id, unsigned long) {
    g_lastId.store(id);
    g_fired.fetch_add(1);
}

unsigned long ES_STDCALL SetFlagThread(void *arg) {
    static_cast<std::atomic<int> *>(arg)->store(7);
    return 1;
}

// Ends through PlatformThreadExit instead of a return, so that a wait on a thread ended this way
// is covered too.
unsigned long ES_STDCALL ExitingThread(void *arg) {
    static_cast<std::atomic<int> *>(arg)->store(9);
    PlatformThreadExit(1);
}

std::string LibraryPath(const char *name) {
    return std::string(ENSCAN_TEST_BIN_DIR) + "/" + name;
}

#if defined(_WIN32)
constexpr const char *kTestLib = "es_testlib.dll";
#else
constexpr const char *kTestLib = "es_testlib.so";
#endif

} // namespace

TEST(Platform, ThreadStartWaitClose) {
    std::atomic<int> flag{0};
    PlatformThread t = PlatformThreadStart(SetFlagThread, &flag);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(PlatformThreadWait(t));
    EXPECT_EQ(flag.load(), 7);
    PlatformThreadClose(t);

    // The flag still holds 7 from the first thread, so reading 9 shows that this second one ran.
    PlatformThread e = PlatformThreadStart(ExitingThread, &flag);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(PlatformThreadWait(e));
    EXPECT_EQ(flag.load(), 9);
    PlatformThreadClose(e);
}

TEST(Platform, LockExcludes) {
    PlatformLock lock;
    PlatformLockInit(&lock);
    long counter = 0;
    // The counter is a plain long: without the lock, increments of the two threads could overwrite
    // each other and the sum fall short of 2 x 20000.
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            PlatformLockEnter(&lock);
            ++counter;
            PlatformLockLeave(&lock);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    PlatformLockDelete(&lock);
    EXPECT_EQ(counter, 40000);
}

TEST(Platform, TimerFiresEveryPeriodUntilKilled) {
    g_fired = 0;
    uintptr_t id = PlatformTimerSet(20, CountingTimer);
    ASSERT_NE(id, 0u);
    // Room for about ten periods of 20 ms; the test asks for only three, so a slow machine does
    // not fail it.
    PumpMessagesFor(210);
    int fired = g_fired.load();
    EXPECT_GE(fired, 3) << "a 20 ms timer over about 200 ms";
    EXPECT_EQ(g_lastId.load(), id);
    EXPECT_TRUE(PlatformTimerKill(id));
    // Read after the kill, so that a firing between the first count and the kill is not taken for
    // a late one.
    int afterKill = g_fired.load();
    PumpMessagesFor(100);
    EXPECT_EQ(g_fired.load(), afterKill) << "no firing after the kill";
    EXPECT_FALSE(PlatformTimerKill(id)) << "a killed timer is gone";
}

// The observer sees each answer of PlatformTimerSet, a failed set's 0
// included, before the set returns; removed, it sees nothing more.
TEST(Platform, TimerSetObserverSeesEveryAnswer) {
    struct Seen {
        std::vector<uintptr_t> ids;
    } seen;
    PlatformSetTimerSetObserver([](uintptr_t id, void *context) { static_cast<Seen *>(context)->ids.push_back(id); },
                                &seen);
    // A period of a minute keeps these timers from firing during the test; only their ids matter.
    const uintptr_t first = PlatformTimerSet(60000, CountingTimer);
    PlatformSetTimerSetFailure(true);
    const uintptr_t refused = PlatformTimerSet(60000, CountingTimer);
    PlatformSetTimerSetFailure(false);
    // The observer holds the address of the local seen, so it must be gone before the test
    // returns.
    PlatformSetTimerSetObserver(nullptr, nullptr);
    const uintptr_t unseen = PlatformTimerSet(60000, CountingTimer);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(seen.ids, (std::vector<uintptr_t>{first, 0}));
    EXPECT_TRUE(PlatformTimerKill(first));
    EXPECT_TRUE(PlatformTimerKill(unseen));
}

#if defined(_WIN32)
TEST(Platform, WindowsThreadTimerNeedsTheSettingThreadsMessageLoop) {
    g_fired = 0;
    uintptr_t id = PlatformTimerSet(20, CountingTimer);
    ASSERT_NE(id, 0u);
    PlatformSleep(150); // no dispatch: nothing fires
    EXPECT_EQ(g_fired.load(), 0);
    // Another thread cannot kill it.
    std::atomic<bool> killedElsewhere{true};
    // The flag starts true, so false can only come from the refused kill.
    std::thread other([&] { killedElsewhere = PlatformTimerKill(id); });
    other.join();
    EXPECT_FALSE(killedElsewhere.load());
    PumpMessagesFor(100);
    EXPECT_GE(g_fired.load(), 1);
    EXPECT_TRUE(PlatformTimerKill(id));
}
#endif

TEST(Platform, LoadLibraryByPathAndByBareName) {
    PlatformLibrary byPath = PlatformLoadLibrary(LibraryPath(kTestLib).c_str());
    ASSERT_NE(byPath, nullptr);
    typedef int (*AnswerFn)(void);
    AnswerFn answer = reinterpret_cast<AnswerFn>(PlatformGetProc(byPath, "es_testlib_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(PlatformGetProc(byPath, "no_such_export"), nullptr);

    // The bare name goes through the loader's own search (beside the program).
    PlatformLibrary byName = PlatformLoadLibrary(kTestLib);
    ASSERT_NE(byName, nullptr);
    PlatformFreeLibrary(byName);
    PlatformFreeLibrary(byPath);

    EXPECT_EQ(PlatformLoadLibrary(LibraryPath("no_such_library.dll").c_str()), nullptr);
}

TEST(Platform, SystemDirectoryAnswersLikeGetSystemDirectory) {
    char buffer[1024];
    unsigned int n = PlatformGetSystemDirectory(buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof buffer);
    EXPECT_EQ(std::string(buffer).size(), n);

    PlatformSetSystemDirectoryOverride("/opt/some/dir");
    // Four bytes cannot hold the 13 characters, so the answer is 14, more than the buffer's size.
    // With room enough it is 13, without the zero. Comparing the answer with the size tells the
    // two cases apart.
    char small[4];
    EXPECT_EQ(PlatformGetSystemDirectory(small, sizeof small), 14u) << "size needed, zero included";
    EXPECT_EQ(PlatformGetSystemDirectory(buffer, sizeof buffer), 13u);
    EXPECT_STREQ(buffer, "/opt/some/dir");
    PlatformSetSystemDirectoryOverride(nullptr);
}
