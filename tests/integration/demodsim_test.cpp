// The simulated demodulator driver, seen as the library sees it: through the
// registration function and the FIC callback, steered by its control
// interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "demodsim.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A FIB is 32 bytes: 30 of data and a 2-byte CRC, which SealFib fills in. Sizes in bytes below are
// mostly written as a number of FIBs times this constant.
constexpr size_t kFib = 32;
constexpr size_t kFrame = 6144;
constexpr size_t kBasicEtiFibs = 624;

// The directory macro has to expand to a string literal, because it is joined to "/corpus/" by
// literal concatenation at compile time.
std::string CorpusPath(const std::string &name) {
    return std::string(ENSCAN_TEST_DATA_DIR "/corpus/") + name;
}

// A file that can't be opened gives an empty result rather than an error. Tests that go on to do
// iterator arithmetic on the bytes therefore need to check the size first, or a missing corpus
// file leads to reads out of range.
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces a file that exists. The stream is closed when the function returns, so the bytes are
// out before the driver opens the path. Empty content still creates the file, which resize_file
// needs.
void WriteFile(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// FIBs whose bytes are easy to tell apart, not mistaken for an ETI sync word.
Bytes CountingFibs(size_t fibs) {
    Bytes bytes(fibs * kFib);
    // The value is the FIB's index plus 7 times the position in it, modulo 256: FIB 2 starts 2, 9,
    // 16. Swapped, lost or shifted FIBs thus show up in a comparison, though FIB 256 looks like
    // FIB 0 again.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / kFib + i % kFib * 7);
    return bytes;
}

// What is fed to the driver and what it should deliver, built in the same loop so that the two
// cannot drift apart.
struct EtiFrames {
    Bytes file;
    Bytes fic; // the FIBs the frames carry, in order
};

// The header CRC of an ETI-NI frame: over FC, the stream characterisations
// and MNSC; CRC-16/CCITT bit by bit (preset 0xFFFF, inverted).
void SetHeaderCrc(uint8_t *frame) {
    // The low 7 bits of byte 5 are the number of streams, so that byte must be set before this
    // runs. With 3 streams the end is 8 + 12 + 2 = 22: bytes 4 to 21 are covered, and the CRC goes
    // into bytes 22 and 23.
    const size_t end = 8 + 4 * size_t{frame[5] & 0x7Fu} + 2;
    uint16_t reg = 0xFFFF;
    for (size_t i = 4; i < end; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            // Compares the bit about to leave the register with the next message bit, highest bit
            // first; the polynomial is applied when they differ.
            const bool feedback = ((reg >> 15) & 1) != ((frame[i] >> bit) & 1);
            reg = static_cast<uint16_t>(reg << 1);
            if (feedback) reg ^= 0x1021;
        }
    // Inverted after the last bit and stored high byte first, as the receiver expects of both the
    // header and the FIB CRC.
    reg = static_cast<uint16_t>(~reg);
    frame[end] = static_cast<uint8_t>(reg >> 8);
    frame[end + 1] = static_cast<uint8_t>(reg);
}

// ETI-NI frames with a given MID and number of streams (each of length 0);
// FIC bytes are a counting pattern.
EtiFrames MakeEtiFrames(size_t frames, unsigned mid, unsigned streams) {
    // In bytes: mode III carries 4 FIBs in a frame, the other modes 3.
    const size_t ficSize = mid == 3 ? 128 : 96;
    // Sync and frame characterisation take 8 bytes, each stream 4, and MNSC with the header CRC
    // another 4. Without streams the FIC starts at byte 12, with 127 streams at byte 520.
    const size_t ficOffset = 8 + 4 * streams + 4;
    EtiFrames eti;
    // Whatever the loop below doesn't overwrite, from the end of the FIC to the end of the frame,
    // stays 0x55 as padding.
    eti.file.assign(frames * kFrame, 0x55);
    for (size_t f = 0; f < frames; ++f) {
        uint8_t *frame = eti.file.data() + f * kFrame;
        // Even and odd frames carry different sync words, each the bitwise complement of the
        // other, so a reader has to accept both and can expect them in turn.
        const uint32_t sync = f % 2 == 0 ? 0xF8C549 : 0x073AB6;
        frame[0] = 0xFF;
        frame[1] = static_cast<uint8_t>(sync >> 16);
        frame[2] = static_cast<uint8_t>(sync >> 8);
        frame[3] = static_cast<uint8_t>(sync);
        frame[4] = static_cast<uint8_t>(f);
        // The top bit says that the frame carries a FIC. The stream count has the 7 bits below it,
        // which limits callers to 127.
        frame[5] = static_cast<uint8_t>(0x80 | streams);
        // For 3 streams and 96 bytes of FIC this is 3 + 1 + 24 = 28 words. The largest value
        // possible here is 127 + 1 + 32 = 160, so it fits the low byte and the high bits written
        // below are 0.
        const size_t frameLength = streams + 1 + ficSize / 4; // FL in words
        frame[6] = static_cast<uint8_t>((f % 8) << 5 | mid << 3 | frameLength >> 8); // FP, MID, FL
        frame[7] = static_cast<uint8_t>(frameLength);
        for (size_t st = 0; st < streams; ++st) {
            uint8_t *stc = frame + 8 + 4 * st;
            // The stream's number sits in the upper 6 bits, so it wraps from stream 64 on: 64 << 2
            // is 256, stored as 0. The remaining bytes are 0 and give the stream no length, so no
            // stream data follows the FIC.
            stc[0] = static_cast<uint8_t>(st << 2);
            stc[1] = stc[2] = stc[3] = 0;
        }
        // Has to come after the header bytes and stream entries, which it covers. The FIC lies
        // behind the CRC and can be filled in afterwards.
        SetHeaderCrc(frame);
        for (size_t i = 0; i < ficSize; ++i) {
            frame[ficOffset + i] = static_cast<uint8_t>(f * 3 + i);
            eti.fic.push_back(frame[ficOffset + i]);
        }
    }
    return eti;
}

// One call of the callback. The time is used to tell bursts apart, so it has to come from a steady
// clock.
struct Delivery {
    Bytes bytes;
    uint32_t kind;
    Clock::time_point at;
};

// Everything the test callback was handed.
class DeliveryLog {
public:
    void Add(const uint8_t *data, uint32_t count, uint32_t kind) {
        // Copies the bytes, so the log does not depend on the driver's buffer after the callback
        // returns. The time is taken before the lock, so that waiting for a test that reads the
        // log does not shift it.
        Delivery delivery{Bytes(data, data + count), kind, Clock::now()};
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.push_back(std::move(delivery));
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.clear();
    }
    // Returns a copy: a test can walk through it while the delivery thread goes on adding.
    std::vector<Delivery> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }
    // Takes the lock through All() and must not hold it itself, because a std::mutex locked twice
    // by one thread deadlocks.
    Bytes Joined() {
        Bytes joined;
        for (const auto &d : All()) joined.insert(joined.end(), d.bytes.begin(), d.bytes.end());
        return joined;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_.size();
    }

private:
    // Guards deliveries_, which the driver's delivery thread appends to while the test's thread
    // reads and clears it.
    std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

// Global because the callback is a plain function without a context argument. All tests share it,
// so the fixture's SetUp and PlayToEnd clear it.
DeliveryLog g_log;

void DEMODSIM_CALL RecordDelivery(const uint8_t *data, uint32_t count, uint32_t kind) {
    g_log.Add(data, count, kind);
}

// Uses EXPECT rather than ASSERT since a function that returns a value can't contain a fatal
// assertion. After a failed call the caller gets the zeroed struct.
DemodSimStats Stats() {
    DemodSimStats stats{};
    EXPECT_EQ(DEMODSIM_GetStats(&stats), DEMODSIM_OK);
    return stats;
}

// Waits generously: a loaded machine is slow, never wrong.
template <typename Condition>
bool WaitFor(Condition condition) {
    // The condition is tried before the clock is looked at, so one that already holds costs no
    // sleep. Running out of time just returns false; the caller has to assert on the result.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Compares up to the shorter length and ignores what is left over, so bytes that are missing don't
// count as differing bits. Check the sizes as well where that matters.
size_t BitsDiffering(const Bytes &a, const Bytes &b) {
    size_t bits = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) bits += std::bitset<8>(a[i] ^ b[i]).count();
    return bits;
}

// The driver keeps one state for the whole process and has no handles, so what a test leaves
// behind would reach the next one. The fixture resets recording, configuration, callback and log
// before a test, and all but the log after it.
class DemodSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because a driver that is playing refuses a new configuration. The callback
        // is registered after the configuration, whose registerResult decides whether the
        // registration is accepted.
        DEMODSIM_Close();
        config_ = DefaultConfig();
        ASSERT_EQ(DEMODSIM_Configure(&config_), DEMODSIM_OK);
        ASSERT_EQ(TUNDRV_SetMWFICCallBack(RecordDelivery), 1);
        g_log.Clear();
    }
    void TearDown() override {
        // Closing stops a playback that is still running, which has to happen before the defaults
        // can be set and the callback withdrawn.
        DEMODSIM_Close();
        DemodSimConfig defaults = DefaultConfig();
        DEMODSIM_Configure(&defaults);
        TUNDRV_SetMWFICCallBack(nullptr);
    }

    static DemodSimConfig DefaultConfig() {
        DemodSimConfig config;
        DEMODSIM_DefaultConfig(&config);
        return config;
    }

    // A failed assertion in here leaves this helper but not the test that called it: the failure
    // is recorded and the test goes on.
    void Configure() { ASSERT_EQ(DEMODSIM_Configure(&config_), DEMODSIM_OK); }

    // Plays what is open from the start to its end.
    DemodSimStats PlayToEnd() {
        g_log.Clear();
        EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
        // Waits for both flags, not just the end of the recording, because Configure and a new
        // Start are refused for as long as the driver counts as running.
        EXPECT_TRUE(WaitFor([] { return Stats().finished == 1 && Stats().running == 0; }));
        return Stats();
    }

    // Starts as the defaults. Tests change a field and call Configure(), so a change stays in
    // force for later playbacks in the same test until it is set back.
    DemodSimConfig config_{};
};

// ---- recordings ----

TEST_F(DemodSimTest, CorpusRecordingsAreRecognisedByContent) {
    struct Case {
        const char *file;
        int32_t format;
        int32_t mode;
        uint64_t fibs;
    };
    // A bare FIC recording says nothing about the transmission mode, hence mode 0. The ETI
    // recording names its mode in the frame header.
    const Case cases[] = {
        {"basic.fic", DEMODSIM_FORMAT_FIC, 0, 7500},
        {"data.fic", DEMODSIM_FORMAT_FIC, 0, 7500},
        {"announce.fic", DEMODSIM_FORMAT_FIC, 0, 7500},
        {"basic.eti", DEMODSIM_FORMAT_ETI, 1, kBasicEtiFibs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Opens over the previous recording without closing it, so the statistics checked below
        // must be those of the new file.
        ASSERT_EQ(DEMODSIM_Open(CorpusPath(c.file).c_str()), DEMODSIM_OK);
        const DemodSimStats stats = Stats();
        EXPECT_EQ(stats.format, c.format);
        EXPECT_EQ(stats.transmissionMode, c.mode);
        EXPECT_EQ(stats.fibsInRecording, c.fibs);
        EXPECT_EQ(stats.running, 0);
    }
}

TEST_F(DemodSimTest, EtiRecordingPlaysTheFirstFibsOfTheFicStream) {
    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    ASSERT_GE(fic.size(), kBasicEtiFibs * kFib);
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.eti").c_str()), DEMODSIM_OK);

    const DemodSimStats stats = PlayToEnd();
    EXPECT_EQ(stats.fibsDelivered, kBasicEtiFibs);
    EXPECT_EQ(stats.deliveries, kBasicEtiFibs / 3);
    EXPECT_EQ(stats.bitErrorsInjected, 0u);
    EXPECT_EQ(g_log.Joined(), Bytes(fic.begin(), fic.begin() + kBasicEtiFibs * kFib));
}

TEST_F(DemodSimTest, EtiFicSizeAndPositionFollowTheFrameHeader) {
    struct Case {
        unsigned mid;
        unsigned streams;
        int32_t mode;
        size_t fibsPerFrame;
    };
    // MID 0 stands for mode IV; the others are the mode's own number. The stream counts move the
    // FIC to bytes 12, 24, 268 and 520 of the frame, so a reader with a fixed position would
    // deliver the wrong bytes.
    const Case cases[] = {
        {1, 0, 1, 3}, {2, 3, 2, 3}, {3, 64, 3, 4}, {0, 127, 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("MID " + std::to_string(c.mid) + ", streams " + std::to_string(c.streams));
        const EtiFrames eti = MakeEtiFrames(5, c.mid, c.streams);
        ASSERT_EQ(DEMODSIM_OpenMemory(eti.file.data(), static_cast<uint32_t>(eti.file.size())), DEMODSIM_OK);
        EXPECT_EQ(Stats().transmissionMode, c.mode);
        EXPECT_EQ(Stats().fibsInRecording, 5 * c.fibsPerFrame);

        PlayToEnd();
        const auto deliveries = g_log.All();
        ASSERT_EQ(deliveries.size(), 5u);
        // Mode III has to come out as 128 bytes for each call, the other modes as 96.
        for (const auto &d : deliveries) EXPECT_EQ(d.bytes.size(), c.fibsPerFrame * kFib);
        EXPECT_EQ(g_log.Joined(), eti.fic);
    }
}

class DemodSimFileTest : public DemodSimTest {
protected:
    void SetUp() override {
        DemodSimTest::SetUp();
        // The clock's tick count keeps the directories of successive tests apart, so files left by
        // one are not found by another.
        dir_ = std::filesystem::temp_directory_path() /
               ("demodsim-test-" + std::to_string(Clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The driver is closed before the directory goes, so that no recording in it is still in
        // use. The error_code form of remove_all doesn't throw, and a directory that can't be
        // removed does not fail the test.
        DemodSimTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;
};

TEST_F(DemodSimFileTest, UnusableFilesAreRefusedWithTheirCause) {
    const Bytes eti = ReadFile(CorpusPath("basic.eti"));
    ASSERT_GE(eti.size(), 4 * kFrame);
    const Bytes tenFibs = CountingFibs(10); // no FIB passes its CRC

    struct Case {
        const char *what;
        Bytes content;
        int expected;
    };
    // The last two contents differ in length: 10 whole FIBs of 320 bytes, and 315 bytes that don't
    // divide by 32. Both are refused for their format, not as truncated, since nothing in them
    // marks them as ETI.
    const Case cases[] = {
        {"empty", {}, DEMODSIM_E_EMPTY},
        {"eti-shorter-than-a-frame", Bytes(eti.begin(), eti.begin() + 1000), DEMODSIM_E_TRUNCATED},
        {"fibs-without-good-crc", tenFibs, DEMODSIM_E_FORMAT},
        {"not-whole-fibs", Bytes(tenFibs.begin(), tenFibs.end() - 5), DEMODSIM_E_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir_ / c.what;
        WriteFile(path, c.content);
        // A good recording is opened first on purpose: without it the checks after the refusal
        // could not show that the old recording was dropped.
        ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.eti").c_str()), DEMODSIM_OK);
        EXPECT_EQ(DEMODSIM_Open(path.string().c_str()), c.expected);
        // A failed open leaves nothing open, not the previous recording.
        EXPECT_EQ(Stats().format, DEMODSIM_FORMAT_NONE);
        EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_E_STATE);
    }
    EXPECT_EQ(DEMODSIM_Open((dir_ / "missing.fic").string().c_str()), DEMODSIM_E_OPEN);
    EXPECT_EQ(DEMODSIM_Open(dir_.string().c_str()), DEMODSIM_E_DIRECTORY);
    EXPECT_EQ(DEMODSIM_Open(nullptr), DEMODSIM_E_ARGUMENT);
}

// A file over the size read whole (16 MB) is read as a stream: the same
// FIBs as when it is read whole, its count unknown until the end, and
// nothing recognisable in its first 4 MB still refused as for a small file.
TEST_F(DemodSimFileTest, ALargeFileIsReadAsAStream) {
    // 20971520 bytes, which is over the limit for reading whole and also not a multiple of the
    // 6144-byte frame.
    constexpr uint64_t kLarge = 20u * 1024 * 1024;
    const auto small = dir_ / "small.eti";
    const auto large = dir_ / "large.eti";
    const Bytes eti = ReadFile(CorpusPath("basic.eti"));
    WriteFile(small, eti);
    WriteFile(large, eti);
    std::filesystem::resize_file(large, kLarge); // zeros after the frames

    ASSERT_EQ(DEMODSIM_Open(small.string().c_str()), DEMODSIM_OK);
    // Taken from the small file, which is read whole and so knows its count at once. It is the
    // reference for what the stream has to deliver.
    const uint64_t fibs = Stats().fibsInRecording;
    ASSERT_GT(fibs, 0u);
    PlayToEnd();
    const Bytes whole = g_log.Joined();

    // The second argument is the time allowed for a first FIC, in milliseconds.
    ASSERT_EQ(DEMODSIM_OpenSource(large.string().c_str(), 10000), DEMODSIM_OK);
    EXPECT_EQ(Stats().format, DEMODSIM_FORMAT_ETI);
    EXPECT_EQ(Stats().fibsInRecording, 0u) << "not known before the end";
    const DemodSimStats played = PlayToEnd();
    EXPECT_EQ(played.fibsDelivered, fibs);
    EXPECT_EQ(g_log.Joined(), whole);
    DemodSimInputStats input{};
    ASSERT_EQ(DEMODSIM_GetInputStats(&input), DEMODSIM_OK);
    EXPECT_EQ(input.ended, 1);
    EXPECT_EQ(input.bytesRead, kLarge);
    EXPECT_EQ(input.fibsUsed, fibs);
    // Bytes read are either part of a used frame or skipped. With 208 frames used, 208 * 6144 =
    // 1277952 bytes are accounted for, and the other 19693568 must show up as skipped.
    EXPECT_EQ(input.bytesSkipped + input.framesUsed * kFrame, kLarge);

    const auto zeros = dir_ / "zeros.bin";
    // Creates the empty file, because resize_file can't change one that doesn't exist.
    WriteFile(zeros, {});
    std::filesystem::resize_file(zeros, kLarge);
    EXPECT_EQ(DEMODSIM_OpenSource(zeros.string().c_str(), 10000), DEMODSIM_E_FORMAT);
    ASSERT_EQ(DEMODSIM_GetInputStats(&input), DEMODSIM_OK);
    // The state is -1 after input that was refused; it is 1 for a recording that was recognised.
    EXPECT_EQ(input.state, -1);
    EXPECT_LT(input.bytesRead, kLarge) << "read no further than the search";
    EXPECT_EQ(Stats().format, DEMODSIM_FORMAT_NONE);
}

#if !defined(_WIN32)
// A FIFO named as the path: read as a stream whose first FIC must come
// within the time allowed, whether no writer comes, a writer comes and
// never writes, or a writer sends a recording.
TEST_F(DemodSimFileTest, AFifoIsReadAsAStreamWithinTheTimeAllowed) {
    const auto fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.string().c_str(), 0600), 0);
    char problem[128];

    EXPECT_EQ(DEMODSIM_OpenSource(fifo.string().c_str(), 200), DEMODSIM_E_NODATA) << "no writer";
    ASSERT_GT(DEMODSIM_GetOpenProblem(problem, sizeof problem), 0u);
    EXPECT_STREQ(problem, "no FIC within 200 ms");
    EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_E_STATE);

    {
        std::atomic<bool> done{false};
        std::thread silent([&] {
            // Opening a FIFO for writing blocks until a reader opens it, so this thread gets past
            // here just when the driver has opened the path. It then holds its end open, which
            // makes the reader see silence rather than the end of the input.
            const int fd = open(fifo.string().c_str(), O_WRONLY); // waits for the reader
            while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd >= 0) close(fd);
        });
        EXPECT_EQ(DEMODSIM_OpenSource(fifo.string().c_str(), 200), DEMODSIM_E_NODATA) << "a writer that never writes";
        // Set after the open has timed out, then joined inside the block: the thread uses the flag
        // by reference, and destroying a thread that is still joinable would end the program.
        done = true;
        silent.join();
    }

    const Bytes whole = ReadFile(CorpusPath("basic.fic"));
    // At most 600 FIBs, 19200 bytes, cut at a whole FIB so that the delivered bytes can be
    // compared with what was written.
    const Bytes fic(whole.begin(), whole.begin() + std::min<size_t>(whole.size(), 600 * kFib));
    std::thread writer([&] {
        const int fd = open(fifo.string().c_str(), O_WRONLY);
        if (fd < 0) return;
        for (size_t at = 0; at < fic.size();) {
            // A pipe may take just a part of what it is offered, so the loop goes on from the
            // number of bytes accepted. A result of 0 or less ends it, and the comparison at the
            // end then shows the missing bytes.
            const ssize_t wrote = write(fd, fic.data() + at, fic.size() - at);
            if (wrote <= 0) break;
            at += static_cast<size_t>(wrote);
        }
        close(fd);
    });
    EXPECT_EQ(DEMODSIM_OpenSource(fifo.string().c_str(), 10000), DEMODSIM_OK);
    EXPECT_EQ(Stats().format, DEMODSIM_FORMAT_FIC);
    PlayToEnd();
    writer.join();
    EXPECT_EQ(g_log.Joined(), fic);
}
#endif

TEST_F(DemodSimFileTest, DamagedEtiFramesAreSkippedAndCounted) {
    const Bytes eti = ReadFile(CorpusPath("basic.eti"));
    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    // Five frames and 100 bytes of a sixth. Frames 0, 1 and 4 stay good, which gives the 3 frames
    // and 9 FIBs expected below.
    Bytes damaged(eti.begin(), eti.begin() + 5 * kFrame + 100); // and a cut tail
    damaged[2 * kFrame + 2] ^= 0x01;                            // frame 2: no sync
    // The header CRC covers byte 5, so clearing its top bit without calculating the CRC again
    // makes the header fail its check.
    damaged[3 * kFrame + 5] &= 0x7F;                            // frame 3: FICF 0, header CRC wrong
    const auto path = dir_ / "damaged.eti";
    WriteFile(path, damaged);

    ASSERT_EQ(DEMODSIM_Open(path.string().c_str()), DEMODSIM_OK);
    EXPECT_EQ(Stats().format, DEMODSIM_FORMAT_ETI);
    EXPECT_EQ(Stats().fibsInRecording, 9u);
    DemodSimInputStats input{};
    ASSERT_EQ(DEMODSIM_GetInputStats(&input), DEMODSIM_OK);
    EXPECT_EQ(input.framesUsed, 3u);
    EXPECT_EQ(input.fibsUsed, 9u);
    EXPECT_EQ(input.damagedSkipped, 2u);
    // Just the two damaged frames, 12288 bytes; the 100 bytes at the end are counted apart as the
    // tail. There is no resync because the frames after the damage still start where they are
    // expected.
    EXPECT_EQ(input.bytesSkipped, 2 * kFrame);
    EXPECT_EQ(input.resyncs, 0u);
    EXPECT_EQ(input.tailBytes, 100u);
    EXPECT_EQ(input.state, 1);
    EXPECT_EQ(input.ended, 1);
    char log[4096];
    ASSERT_GT(DEMODSIM_TakeInputLog(log, sizeof log), 0u);
    EXPECT_NE(std::string(log).find("damaged ETI frame"), std::string::npos) << log;
    EXPECT_EQ(DEMODSIM_TakeInputLog(log, sizeof log), 0u); // taken once
    PlayToEnd();
    // FIBs 0 to 5 come from frames 0 and 1, then 12 to 14 from frame 4. FIBs 6 to 11 belonged to
    // the damaged frames.
    Bytes expected(fic.begin(), fic.begin() + 6 * kFib);
    expected.insert(expected.end(), fic.begin() + 12 * kFib, fic.begin() + 15 * kFib);
    EXPECT_EQ(g_log.Joined(), expected);
}

TEST_F(DemodSimTest, AChangeOfTransmissionModeIsFollowed) {
    const EtiFrames one = MakeEtiFrames(4, 1, 2);
    const EtiFrames three = MakeEtiFrames(3, 3, 2);
    Bytes both = one.file;
    both.insert(both.end(), three.file.begin(), three.file.end());
    ASSERT_EQ(DEMODSIM_OpenMemory(both.data(), static_cast<uint32_t>(both.size())), DEMODSIM_OK);
    EXPECT_EQ(Stats().transmissionMode, 1);
    // 4 frames of 3 FIBs and 3 frames of 4 give 24.
    EXPECT_EQ(Stats().fibsInRecording, 4 * 3 + 3 * 4u);
    PlayToEnd();
    // The mode reported follows the playback: that of the first frame after opening, that of the
    // last frame once everything has been played.
    EXPECT_EQ(Stats().transmissionMode, 3);
    const auto deliveries = g_log.All();
    ASSERT_EQ(deliveries.size(), 7u); // one frame each
    for (size_t i = 0; i < deliveries.size(); ++i) EXPECT_EQ(deliveries[i].bytes.size(), (i < 4 ? 3 : 4) * kFib);
    Bytes fibs = one.fic;
    fibs.insert(fibs.end(), three.fic.begin(), three.fic.end());
    EXPECT_EQ(g_log.Joined(), fibs);
}

TEST_F(DemodSimFileTest, BytesOfWholeFibsWithoutGoodCrcsPlayOnlyFromMemory) {
    // A fixed seed keeps the bytes the same from run to run, so whether a FIB happens to have a
    // valid CRC is not left to chance each time.
    std::mt19937 random(42);
    Bytes noise(50 * kFib);
    for (auto &b : noise) b = static_cast<uint8_t>(random());
    noise[1] = 0x00; // not a sync word
    const auto path = dir_ / "noise.bin";
    WriteFile(path, noise);

    // A file must be recognised...
    EXPECT_EQ(DEMODSIM_Open(path.string().c_str()), DEMODSIM_E_FORMAT);
    DemodSimInputStats input{};
    ASSERT_EQ(DEMODSIM_GetInputStats(&input), DEMODSIM_OK);
    EXPECT_EQ(input.state, -1);
    // ...FIBs a program made play as they are.
    ASSERT_EQ(DEMODSIM_OpenMemory(noise.data(), static_cast<uint32_t>(noise.size())), DEMODSIM_OK);
    EXPECT_EQ(Stats().format, DEMODSIM_FORMAT_FIC);
    EXPECT_EQ(Stats().fibsInRecording, 50u);
    PlayToEnd();
    EXPECT_EQ(g_log.Joined(), noise);
}

// The link statistics of a capture of EDI PFT fragments: a capture whose
// every packet lost 3 of its 16 fragments is rebuilt by Reed-Solomon, and
// the input stats say what came, what was lost and what was rebuilt; a
// capture of AF packets says nothing of fragments but counts bad CRCs.
TEST_F(DemodSimTest, InputStatsCarryTheLinkStatistics) {
    const Bytes pcap = ReadFile(CorpusPath("basic-pft.pcap"));
    ASSERT_GT(pcap.size(), 24u);
    // Reads a little-endian number from the capture. The bytes are widened to uint32_t before the
    // shift, since a shift by 24 of a promoted int could run into the sign bit.
    const auto le32 = [&](size_t at) {
        return uint32_t{pcap[at]} | uint32_t{pcap[at + 1]} << 8 | uint32_t{pcap[at + 2]} << 16 |
               uint32_t{pcap[at + 3]} << 24;
    };
    // The first 24 bytes are the capture file's own header, which the reduced copy needs as well.
    Bytes lossy(pcap.begin(), pcap.begin() + 24);
    size_t records = 0, kept = 0;
    // Walks the records: a 16-byte header each, with the captured length at its offset 8. The
    // position moves on by that length in the body, so records of different sizes are followed
    // correctly.
    for (size_t at = 24; at + 16 <= pcap.size(); ++records) {
        const size_t size = 16 + le32(at + 8);
        const size_t k = records % 16;
        // The position of the fragment in its packet, as the capture holds 16 records for each
        // packet. Dropping three leaves 13 of 16 for the reconstruction.
        if (k != 1 && k != 6 && k != 12) { // 3 of each packet's 16 fragments lost
            lossy.insert(lossy.end(), pcap.begin() + static_cast<std::ptrdiff_t>(at),
                         pcap.begin() + static_cast<std::ptrdiff_t>(at + size));
            ++kept;
        }
        at += size;
    }
    // The expected numbers below rest on whole packets: a remainder would make both the division
    // and the count of 3 lost fragments for each packet wrong.
    ASSERT_EQ(records % 16, 0u);
    const uint64_t packets = records / 16;

    ASSERT_EQ(DEMODSIM_OpenMemory(lossy.data(), static_cast<uint32_t>(lossy.size())), DEMODSIM_OK);
    DemodSimInputStats input{};
    ASSERT_EQ(DEMODSIM_GetInputStats(&input), DEMODSIM_OK);
    EXPECT_EQ(input.pftFragments, kept);
    EXPECT_EQ(input.pftFragmentsLost, 3 * packets);
    EXPECT_EQ(input.packetsRebuilt, packets);
    EXPECT_EQ(input.packetsLost, 0u);
    EXPECT_EQ(input.pftFragmentsDropped, 0u);
    EXPECT_EQ(input.framesUsed, packets);
    EXPECT_EQ(input.afBadCrc, 0u);

    Bytes edi = ReadFile(CorpusPath("basic.edi"));
    // Makes sure that the byte changed next exists.
    ASSERT_GT(edi.size(), 5000u);
    edi[3000] ^= 0x10; // inside the second packet: its CRC fails
    ASSERT_EQ(DEMODSIM_OpenMemory(edi.data(), static_cast<uint32_t>(edi.size())), DEMODSIM_OK);
    ASSERT_EQ(DEMODSIM_GetInputStats(&input), DEMODSIM_OK);
    EXPECT_EQ(input.afBadCrc, 1u);
    EXPECT_EQ(input.damagedSkipped, 1u);
    // The counters belong to the input opened last, so none of the fragments of the first capture
    // may remain here.
    EXPECT_EQ(input.pftFragments, 0u);
}

TEST_F(DemodSimTest, EveryResultCodeHasItsOwnText) {
    const int codes[] = {DEMODSIM_OK,        DEMODSIM_E_ARGUMENT,  DEMODSIM_E_OPEN,
                         DEMODSIM_E_EMPTY,   DEMODSIM_E_FORMAT,    DEMODSIM_E_TRUNCATED,
                         DEMODSIM_E_STATE,   DEMODSIM_E_NOCALLBACK, DEMODSIM_E_MEMORY,
                         DEMODSIM_E_DIRECTORY};
    std::vector<std::string> texts;
    for (int code : codes) {
        ASSERT_NE(DEMODSIM_ErrorText(code), nullptr);
        texts.emplace_back(DEMODSIM_ErrorText(code));
        EXPECT_FALSE(texts.back().empty()) << code;
    }
    std::sort(texts.begin(), texts.end());
    // std::unique removes just neighbouring duplicates, which is why the texts are sorted first.
    // If it returns the old end, no two texts were equal.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_NE(DEMODSIM_ErrorText(-1000), nullptr);
}

// ---- pacing and delivery ----

TEST_F(DemodSimTest, FastPaceBurstsNeverOverfillTheLibrarysRing) {
    // Goes out as 500 deliveries of 3 FIBs, enough for several bursts.
    const Bytes recording = CountingFibs(1500);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    PlayToEnd();
    const auto deliveries = g_log.All();
    ASSERT_EQ(g_log.Joined(), recording);

    // Within a burst deliveries follow each other at once; bursts are at
    // least 68 ms apart, so a gap of half that separates them.
    std::vector<size_t> bursts{0};
    for (size_t i = 0; i < deliveries.size(); ++i) {
        EXPECT_EQ(deliveries[i].bytes.size(), 3 * kFib);
        // A long gap opens a new burst with a count of 0, and the next line adds the delivery to
        // whichever burst is last. The list starts with one burst, so the first delivery has a
        // place to go.
        if (i > 0 && deliveries[i].at - deliveries[i - 1].at > std::chrono::milliseconds(34)) bursts.push_back(0);
        bursts.back() += deliveries[i].bytes.size() / kFib;
    }
    for (size_t fibs : bursts) EXPECT_LE(fibs, 255u);
    // 5 bursts of 255 FIBs carry 1275, so 1500 FIBs need at least 6.
    EXPECT_GE(bursts.size(), 6u);

    // What the library's worker finds after any 200 ms sleep from which it
    // wakes up to 70 ms late.
    size_t windowStart = 0, windowFibs = 0;
    // A sliding window: the delivery is added at the right, then old ones are dropped at the left
    // until the span is 270 ms or less, the 200 ms sleep plus 70 ms of delay. With bursts 68 ms
    // apart four can fall into it, at 0, 68, 136 and 204 ms, which makes 4 * 255 = 1020 FIBs.
    for (size_t i = 0; i < deliveries.size(); ++i) {
        windowFibs += deliveries[i].bytes.size() / kFib;
        while (deliveries[i].at - deliveries[windowStart].at > std::chrono::milliseconds(270))
            windowFibs -= deliveries[windowStart++].bytes.size() / kFib;
        ASSERT_LE(windowFibs, 1023u) << "at delivery " << i;
    }
}

TEST_F(DemodSimTest, RealtimePaceDeliversOneFrameOfFibsPerCall) {
    config_.pace = DEMODSIM_PACE_REALTIME;
    Configure();
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.eti").c_str()), DEMODSIM_OK);
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    ASSERT_TRUE(WaitFor([] { return g_log.Count() >= 5; }));
    ASSERT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);

    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    const auto deliveries = g_log.All();
    for (const auto &d : deliveries) EXPECT_EQ(d.bytes.size(), 3 * kFib);
    const Bytes joined = g_log.Joined();
    // How many frames went out before the stop depends on timing, so what did arrive is compared
    // with a beginning of the recording of the same length.
    EXPECT_EQ(joined, Bytes(fic.begin(), fic.begin() + static_cast<ptrdiff_t>(joined.size())));
    EXPECT_EQ(Stats().finished, 0);
}

TEST_F(DemodSimTest, DeliverySizeCanBeChosenAndEndsWithTheRemainder) {
    const Bytes recording = CountingFibs(30);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    // Set after opening: a new configuration leaves the recording open. 30 FIBs in pieces of 7
    // give four full deliveries and one of 2.
    config_.fibsPerDelivery = 7;
    Configure();
    PlayToEnd();
    std::vector<size_t> sizes;
    for (const auto &d : g_log.All()) sizes.push_back(d.bytes.size() / kFib);
    EXPECT_EQ(sizes, (std::vector<size_t>{7, 7, 7, 7, 2}));
    EXPECT_EQ(g_log.Joined(), recording);
}

TEST_F(DemodSimTest, LoopStartsTheRecordingAgain) {
    const Bytes recording = CountingFibs(10);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    config_.loop = 1;
    Configure();
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    // 35 FIBs are three full rounds of 10 and a part of the fourth, so the step from the end to
    // the beginning is seen several times.
    ASSERT_TRUE(WaitFor([] { return Stats().fibsDelivered >= 35; }));
    ASSERT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);

    EXPECT_EQ(Stats().finished, 0);
    const Bytes joined = g_log.Joined();
    ASSERT_GE(joined.size(), 35 * kFib);
    for (size_t i = 0; i < joined.size(); ++i) ASSERT_EQ(joined[i], recording[i % recording.size()]) << i;
    // A delivery never spans the end: 3, 3, 3, 1, then again.
    const auto deliveries = g_log.All();
    EXPECT_EQ(deliveries[3].bytes.size(), kFib);
    EXPECT_EQ(deliveries[4].bytes.size(), 3 * kFib);
}

// Gives the FIB its CRC (CRC-16/CCITT over its 30 data bytes, inverted).
void SealFib(uint8_t *fib) {
    // The same calculation as in SetHeaderCrc, over a fixed range: bytes 0 to 29 go in, and the
    // result is stored in bytes 30 and 31, high byte first.
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < 30; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = ((reg >> 15) & 1) != ((fib[i] >> bit) & 1);
            reg = static_cast<uint16_t>(reg << 1);
            if (feedback) reg ^= 0x1021;
        }
    reg = static_cast<uint16_t>(~reg);
    fib[30] = static_cast<uint8_t>(reg >> 8);
    fib[31] = static_cast<uint8_t>(reg);
}

// Metered playback: nothing goes out before FIBs are allowed, no delivery
// passes the allowance, and only FIBs with a good CRC use it up.
TEST_F(DemodSimTest, MeteredPlaybackDeliversJustTheAllowedGoodFibs) {
    Bytes recording = CountingFibs(40);
    for (size_t i = 0; i < 40; ++i) {
        SealFib(recording.data() + i * kFib);
        // Done after sealing, since sealing afterwards would make the CRC right again. One changed
        // bit in the CRC itself is enough, and the data bytes stay as they were.
        if (i % 4 == 3) recording[i * kFib + 31] ^= 0x01; // FIBs 3, 7, 11, ... are damaged
    }
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_AllowGoodFibs(5), DEMODSIM_E_STATE) << "nothing plays yet";
    config_.metered = 1;
    Configure();
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    // Held means that the playback is running and waiting for an allowance, so the check for 0
    // FIBs after it is not just a thread that has yet to start.
    ASSERT_TRUE(WaitFor([] { return Stats().held == 1; }));
    EXPECT_EQ(Stats().fibsDelivered, 0u);

    struct Step {
        uint32_t allowed;
        uint64_t deliveredAfter; // FIBs delivered in all
    };
    // 5 good FIBs: 0-2 and 4-5 (3 is damaged); then 6, 8, 9 (7 is); then 10, 12.
    const Step steps[] = {{5, 6}, {3, 10}, {2, 13}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.allowed);
        ASSERT_EQ(DEMODSIM_AllowGoodFibs(step.allowed), DEMODSIM_OK);
        // Held again only once the allowance has gone out: never the hold
        // from before it, however late the delivery thread wakes.
        const DemodSimStats right = Stats();
        EXPECT_TRUE(right.held == 0 || right.fibsDelivered == step.deliveredAfter) << right.fibsDelivered;
        ASSERT_TRUE(WaitFor([&] { return Stats().fibsDelivered == step.deliveredAfter && Stats().held == 1; }))
            << Stats().fibsDelivered;
        // Waiting for the right count alone would miss a delivery that comes too late or too many;
        // the pause gives one the time to appear.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Stats().fibsDelivered, step.deliveredAfter) << "nothing beyond the allowance";
    }
    ASSERT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);
    // The first 13 FIBs just as recorded, with the damaged 3, 7 and 11 among them.
    EXPECT_EQ(g_log.Joined(), Bytes(recording.begin(), recording.begin() + 13 * kFib));
    for (const auto &d : g_log.All()) EXPECT_LE(d.bytes.size(), 3 * kFib);

    config_.metered = 0;
    Configure();
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_AllowGoodFibs(5), DEMODSIM_E_STATE) << "not metered";
    ASSERT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);
}

TEST_F(DemodSimTest, KindIsPassedThroughUnchanged) {
    const Bytes recording = CountingFibs(6);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    // The values include 0 and ones with bits above the lowest byte, so a driver that masks or
    // interprets the number would be noticed.
    for (uint32_t kind : {1u, 4u, 0u, 0x105u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        config_.kind = kind;
        Configure();
        PlayToEnd();
        const auto deliveries = g_log.All();
        ASSERT_EQ(deliveries.size(), 2u);
        for (const auto &d : deliveries) EXPECT_EQ(d.kind, kind);
    }
}

TEST_F(DemodSimTest, DirectDeliveryHandsOverExactlyWhatItIsGiven) {
    // 17 bytes, less than a FIB: direct delivery must not round, pad or cut to whole FIBs.
    const Bytes odd = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    ASSERT_EQ(DEMODSIM_Deliver(odd.data(), static_cast<uint32_t>(odd.size()), 6), DEMODSIM_OK);
    // No data with a count of 0 is valid and still reaches the callback as an empty delivery; no
    // data with a count of 5 is refused and does not.
    ASSERT_EQ(DEMODSIM_Deliver(nullptr, 0, 1), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_Deliver(nullptr, 5, 1), DEMODSIM_E_ARGUMENT);
    // Read without waiting, so the callback must have run by the time DEMODSIM_Deliver returns.
    const auto deliveries = g_log.All();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].bytes, odd);
    EXPECT_EQ(deliveries[0].kind, 6u);
    EXPECT_TRUE(deliveries[1].bytes.empty());
    // Direct deliveries are not playback and are not counted.
    EXPECT_EQ(Stats().deliveries, 0u);
}

// ---- bit errors ----

TEST_F(DemodSimTest, BitErrorsFlipTheExpectedShareReproducibly) {
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.eti").c_str()), DEMODSIM_OK);
    // Played with the default error rate of 0, this is the reference that the flipped bits are
    // counted against.
    const Bytes clean = [&] {
        PlayToEnd();
        return g_log.Joined();
    }();

    config_.bitErrorRate = 1e-2;
    config_.seed = 1234;
    Configure();
    const DemodSimStats first = PlayToEnd();
    const Bytes flipped = g_log.Joined();
    // Must hold before the bits are compared, because BitsDiffering ignores whatever one side has
    // more than the other.
    ASSERT_EQ(flipped.size(), clean.size());
    EXPECT_EQ(BitsDiffering(clean, flipped), first.bitErrorsInjected);
    // 624 FIBs of 256 bits at 1 %: about 1597 flips, standard deviation 40.
    EXPECT_GT(first.bitErrorsInjected, 1200u);
    // The two limits lie about ten standard deviations from the mean, so a correct generator stays
    // between them whatever the seed.
    EXPECT_LT(first.bitErrorsInjected, 2000u);

    // The same seed gives the same flips, however the stream is cut up.
    config_.fibsPerDelivery = 7;
    Configure();
    const DemodSimStats again = PlayToEnd();
    EXPECT_EQ(again.bitErrorsInjected, first.bitErrorsInjected);
    EXPECT_EQ(g_log.Joined(), flipped);

    config_.seed = 1235;
    Configure();
    PlayToEnd();
    EXPECT_NE(g_log.Joined(), flipped);

    // The recording itself was never touched.
    config_.bitErrorRate = 0.0;
    Configure();
    EXPECT_EQ(PlayToEnd().bitErrorsInjected, 0u);
    EXPECT_EQ(g_log.Joined(), clean);
}

TEST_F(DemodSimTest, BitErrorRateOneFlipsEveryBit) {
    const Bytes recording = CountingFibs(4);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    config_.bitErrorRate = 1.0;
    Configure();
    // 4 FIBs of 256 bits: 1024 flips, counted by the driver and confirmed by the comparison after
    // it.
    EXPECT_EQ(PlayToEnd().bitErrorsInjected, recording.size() * 8);
    EXPECT_EQ(BitsDiffering(recording, g_log.Joined()), recording.size() * 8);
}

TEST_F(DemodSimTest, InvalidConfigurationsAreRefused) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(DemodSimConfig *);
    };
    // The last case is the smallest size whose byte count no longer fits 32 bits: 0x08000000 FIBs
    // of 32 bytes are exactly 2^32. NaN has a case of its own since it passes a test written as
    // "below 0 or above 1".
    const Case cases[] = {
        {"unknown pace", [](DemodSimConfig *c) { c->pace = 3; }},
        {"unknown metering", [](DemodSimConfig *c) { c->metered = 2; }},
        {"negative pace", [](DemodSimConfig *c) { c->pace = -1; }},
        {"negative rate", [](DemodSimConfig *c) { c->bitErrorRate = -0.1; }},
        {"rate above one", [](DemodSimConfig *c) { c->bitErrorRate = 1.5; }},
        {"rate NaN", [](DemodSimConfig *c) { c->bitErrorRate = std::numeric_limits<double>::quiet_NaN(); }},
        {"delivery beyond 32-bit bytes", [](DemodSimConfig *c) { c->fibsPerDelivery = 0x08000000; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from valid defaults each time, so the refusal can be due to nothing but the field
        // that was spoiled.
        DemodSimConfig config = DefaultConfig();
        c.spoil(&config);
        EXPECT_EQ(DEMODSIM_Configure(&config), DEMODSIM_E_ARGUMENT);
    }
    EXPECT_EQ(DEMODSIM_Configure(nullptr), DEMODSIM_E_ARGUMENT);
}

// ---- control ----

TEST_F(DemodSimTest, StopIsIdempotentAndEndsDeliveries) {
    EXPECT_EQ(DEMODSIM_Stop(), DEMODSIM_OK); // nothing runs yet
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    // Looping keeps the recording from ending by itself, so the stop is what ends it.
    config_.loop = 1;
    Configure();
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    ASSERT_TRUE(WaitFor([] { return g_log.Count() > 0; }));
    EXPECT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);

    const DemodSimStats stopped = Stats();
    EXPECT_EQ(stopped.running, 0);
    EXPECT_EQ(stopped.finished, 0);
    // Taken after the stop has returned: from then on the number must not change, which the pause
    // below checks.
    const size_t calls = g_log.Count();
    EXPECT_EQ(stopped.deliveries, calls);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(g_log.Count(), calls);

    // A new start begins at the beginning with fresh counters.
    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    // Cleared before the start, so the first entry is the first delivery of the new playback.
    g_log.Clear();
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    ASSERT_TRUE(WaitFor([] { return g_log.Count() > 0; }));
    ASSERT_EQ(DEMODSIM_Stop(), DEMODSIM_OK);
    EXPECT_EQ(g_log.All().front().bytes, Bytes(fic.begin(), fic.begin() + 3 * kFib));
    EXPECT_EQ(Stats().deliveries, g_log.Count());
}

TEST_F(DemodSimTest, FinishedRecordingCanBeStartedAgain) {
    const Bytes recording = CountingFibs(9);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    EXPECT_EQ(PlayToEnd().fibsDelivered, 9u);
    // PlayToEnd clears the log, so the bytes compared below are those of the second playback
    // alone.
    EXPECT_EQ(PlayToEnd().fibsDelivered, 9u);
    EXPECT_EQ(g_log.Joined(), recording);
}

TEST_F(DemodSimTest, RegistrationAnswersTheConfiguredResult) {
    const Bytes recording = CountingFibs(3);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    config_.registerResult = 0;
    Configure();
    // SetUp has already registered this callback with success. The refusal has to drop that
    // registration too, as the next two checks show.
    EXPECT_EQ(TUNDRV_SetMWFICCallBack(RecordDelivery), 0);
    // A refusing driver keeps no callback.
    EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_E_NOCALLBACK);
    EXPECT_EQ(DEMODSIM_Deliver(recording.data(), 32, 1), DEMODSIM_E_NOCALLBACK);

    config_.registerResult = 1;
    Configure();
    // Setting the result back doesn't restore the callback; it has to be registered again before
    // playback can start.
    EXPECT_EQ(TUNDRV_SetMWFICCallBack(RecordDelivery), 1);
    EXPECT_EQ(PlayToEnd().fibsDelivered, 3u);
}

TEST_F(DemodSimTest, CallsInTheWrongOrderAnswerWithoutHarm) {
    DemodSimConfig config = DefaultConfig();
    EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_E_STATE); // nothing open
    EXPECT_EQ(DEMODSIM_GetStats(nullptr), DEMODSIM_E_ARGUMENT);
    EXPECT_EQ(DEMODSIM_OpenMemory(nullptr, 5), DEMODSIM_E_ARGUMENT);
    const uint8_t byte = 0;
    // A valid pointer without bytes counts as empty, whereas a null pointer with a size is a wrong
    // argument.
    EXPECT_EQ(DEMODSIM_OpenMemory(&byte, 0), DEMODSIM_E_EMPTY);
    EXPECT_EQ(DEMODSIM_Close(), DEMODSIM_OK);

    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    TUNDRV_SetMWFICCallBack(nullptr);
    EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_E_NOCALLBACK);
    TUNDRV_SetMWFICCallBack(RecordDelivery);

    // Playback has to last through the refusals below, which depend on the driver still running.
    config.loop = 1;
    ASSERT_EQ(DEMODSIM_Configure(&config), DEMODSIM_OK);
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_E_STATE);
    EXPECT_EQ(DEMODSIM_Configure(&config), DEMODSIM_E_STATE);
    EXPECT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_E_STATE);
    // The single byte would be no recording either, but the running playback is what the answer
    // has to name.
    EXPECT_EQ(DEMODSIM_OpenMemory(&byte, 1), DEMODSIM_E_STATE);
    EXPECT_EQ(Stats().running, 1);

    // Closing a running recording stops it first.
    EXPECT_EQ(DEMODSIM_Close(), DEMODSIM_OK);
    const DemodSimStats closed = Stats();
    EXPECT_EQ(closed.running, 0);
    EXPECT_EQ(closed.format, DEMODSIM_FORMAT_NONE);
    EXPECT_EQ(closed.fibsInRecording, 0u);
    EXPECT_EQ(DEMODSIM_Close(), DEMODSIM_OK);
}

// Written on the delivery thread and read by the test's thread, hence atomic.
std::atomic<int> g_stopFromCallback{1};

void DEMODSIM_CALL StopFromCallback(const uint8_t *, uint32_t, uint32_t) {
    // Stopping means waiting for the delivery thread, and this runs on that thread: a driver that
    // waited here would wait for itself.
    g_stopFromCallback = DEMODSIM_Stop();
}

TEST_F(DemodSimTest, CallbackCannotStopItsOwnDeliveryThread) {
    const Bytes recording = CountingFibs(6);
    ASSERT_EQ(DEMODSIM_OpenMemory(recording.data(), static_cast<uint32_t>(recording.size())), DEMODSIM_OK);
    ASSERT_EQ(TUNDRV_SetMWFICCallBack(StopFromCallback), 1);
    EXPECT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    // The recording still plays to its end, so the refused stop must not disturb the playback.
    ASSERT_TRUE(WaitFor([] { return Stats().finished == 1; }));
    EXPECT_EQ(g_stopFromCallback.load(), DEMODSIM_E_STATE);
}

// ---- standard input ----

// Puts the read end of a pipe in place of standard input for one test.
class StdinPipe {
public:
    StdinPipe() {
        int fds[2];
#if defined(_WIN32)
        // Binary mode, because Windows would otherwise translate line ends and alter the bytes of
        // the recording.
        ok_ = _pipe(fds, 1 << 16, _O_BINARY) == 0;
#else
        ok_ = pipe(fds) == 0;
#endif
        if (!ok_) return;
        // Keeps a second descriptor for the real standard input, which the destructor puts back.
        saved_ = dup(0);
        dup2(fds[0], 0);
        // Descriptor 0 now refers to the read end, so the original number is no longer needed.
        close(fds[0]);
        write_ = fds[1];
    }
    ~StdinPipe() {
        // The writer uses members of this object, so it has to finish before they go away and
        // before the pipe is taken off descriptor 0.
        if (writer_.joinable()) writer_.join();
        if (!ok_) return;
        dup2(saved_, 0);
        close(saved_);
    }
    bool ok() const { return ok_; }

    // Writes the bytes in pieces of the given size from another thread, then
    // closes the pipe.
    void Feed(Bytes bytes, size_t piece) {
        // The bytes are moved into the lambda, so they live as long as the thread does, whatever
        // the caller does with its own copy.
        writer_ = std::thread([this, bytes = std::move(bytes), piece] {
            for (size_t at = 0; at < bytes.size(); at += piece) {
                const size_t n = std::min(piece, bytes.size() - at);
                // A write that fails or is incomplete ends the feeding; the pipe is still closed
                // below, so the reader gets its end of input instead of waiting on.
                if (write(write_, bytes.data() + at, static_cast<unsigned>(n)) != static_cast<int>(n)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            close(write_);
        });
    }

private:
    bool ok_ = false;
    int saved_ = -1;
    int write_ = -1;
    std::thread writer_;
};

TEST_F(DemodSimTest, StandardInputIsStreamedAsItArrives) {
    const Bytes eti = ReadFile(CorpusPath("basic.eti"));
    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    ASSERT_GE(eti.size(), 5 * kFrame);
    const auto ficPrefix = [&](size_t fibs) { return Bytes(fic.begin(), fic.begin() + fibs * kFib); };
    Bytes badThirdFrame(eti.begin(), eti.begin() + 5 * kFrame);
    // Inverts the first sync byte of the third frame. Its FIBs 6 to 8 are then missing from the
    // expected bytes, which go on with 9 to 14 from the fourth and fifth frame.
    badThirdFrame[2 * kFrame + 1] ^= 0xFF;
    Bytes withoutThirdFrame = ficPrefix(6);
    withoutThirdFrame.insert(withoutThirdFrame.end(), fic.begin() + 9 * kFib, fic.begin() + 15 * kFib);
    const EtiFrames modeThree = MakeEtiFrames(3, 3, 2);

    struct Case {
        const char *what;
        Bytes input;
        size_t piece;
        int32_t format;
        int32_t mode;
        Bytes fibs;
        size_t fibsPerCall;
    };
    // The piece sizes don't divide the 6144 bytes of a frame or the 32 of a FIB, so units arrive
    // split at changing places. Starting at byte 2000 loses the first frame, which leaves FIBs 3
    // to 11; of the last input the 7 bytes after FIB 38 are dropped.
    const Case cases[] = {
        {"ETI, then a partial frame", Bytes(eti.begin(), eti.begin() + 4 * kFrame + 100), 1000,
         DEMODSIM_FORMAT_ETI, 1, ficPrefix(12), 3},
        {"ETI whose third frame lost its sync", badThirdFrame, 4096, DEMODSIM_FORMAT_ETI, 1, withoutThirdFrame, 3},
        {"ETI joined in the middle of a frame", Bytes(eti.begin() + 2000, eti.begin() + 4 * kFrame), 777,
         DEMODSIM_FORMAT_ETI, 1, Bytes(fic.begin() + 3 * kFib, fic.begin() + 12 * kFib), 3},
        {"ETI in mode III", modeThree.file, 5000, DEMODSIM_FORMAT_ETI, 3, modeThree.fic, 4},
        {"FIC, then a partial FIB", Bytes(fic.begin(), fic.begin() + 39 * kFib + 7), 13, DEMODSIM_FORMAT_FIC,
         0, ficPrefix(39), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StdinPipe pipe;
        ASSERT_TRUE(pipe.ok());
        // Opening and starting succeed before a byte has been written, so neither may wait for
        // input here.
        ASSERT_EQ(DEMODSIM_Open("-"), DEMODSIM_OK);
        g_log.Clear();
        ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
        pipe.Feed(c.input, c.piece);
        ASSERT_TRUE(WaitFor([] { return Stats().finished == 1; }));

        const DemodSimStats stats = Stats();
        EXPECT_EQ(stats.format, c.format);
        EXPECT_EQ(stats.transmissionMode, c.mode);
        // The length of a stream is not known, and it stays 0 even after the end.
        EXPECT_EQ(stats.fibsInRecording, 0u);
        EXPECT_EQ(stats.fibsDelivered * kFib, c.fibs.size());
        // The inputs are chosen to give whole deliveries, 12 FIBs in threes or fours, 9 and 39 in
        // threes, so there is no shorter last one to allow for.
        for (const auto &d : g_log.All()) EXPECT_EQ(d.bytes.size(), c.fibsPerCall * kFib);
        EXPECT_EQ(g_log.Joined(), c.fibs);
        // Closed while the pipe is still in place: the real standard input comes back when pipe
        // goes out of scope right after this.
        ASSERT_EQ(DEMODSIM_Close(), DEMODSIM_OK);
    }
}

} // namespace
