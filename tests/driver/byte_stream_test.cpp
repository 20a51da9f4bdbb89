// A file read as a stream: FIBs in order through the bounded queue, the
// account of what was skipped, a loop back to the first byte, and a file
// of 1 GB (good frames, then zeros) read with the read buffer and the
// framer's window staying as small as for a short file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driver/driver_support.h"
#include "input_codes.h"
#include "transport/byte_stream.h"
#include "transport/input_monitor.h"

namespace {

using driver_test::Bytes;
using driver_test::CorpusPath;
using driver_test::ReadFile;

class ByteStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("byte-stream-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Write(const std::string &name, const Bytes &bytes, uint64_t size = 0) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        if (size > bytes.size()) std::filesystem::resize_file(path, size); // zeros, sparse where it can
        return path.string();
    }
    // Every FIB until the end (at most limit FIBs).
    static Bytes TakeAll(ByteStream &stream, size_t limit = SIZE_MAX) {
        const std::atomic<bool> stop{false};
        Bytes all, buffer;
        FibSource::Batch batch;
        while (all.size() / 32 < limit && stream.Next(0, 0, &buffer, &batch, stop) == FibSource::Pull::kFibs) {
            EXPECT_EQ(batch.first.fib, all.size() / 32);
            all.insert(all.end(), batch.data, batch.data + batch.fibs * 32);
        }
        return all;
    }
    std::filesystem::path dir_;
};

// Under a sanitizer every byte read costs its shadow memory too: 128 MB
// there show the same bound at a tenth of the time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kLargeFile = uint64_t{1} << 27;
#else
constexpr uint64_t kLargeFile = uint64_t{1} << 30;
#endif

TEST_F(ByteStreamTest, AGigabyteOfZerosAfterTheFramesIsReadInBoundedMemory) {
    const Bytes eti = ReadFile(CorpusPath("basic.eti"));
    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    ASSERT_GT(eti.size(), 0u);
    const std::string path = Write("large.eti", eti, kLargeFile);

    auto monitor = std::make_shared<InputMonitor>();
    ByteStream stream(FileInput(path), monitor);
    ASSERT_TRUE(stream.StartReader());
    ASSERT_EQ(stream.WaitForFirst(std::chrono::steady_clock::now() + std::chrono::seconds(60)),
              ByteStream::First::kFibs);
    EXPECT_EQ(stream.Format(), kInputFormatEti);
    const Bytes fibs = TakeAll(stream);
    ASSERT_GT(fibs.size(), 0u);
    EXPECT_EQ(fibs, Bytes(fic.begin(), fic.begin() + static_cast<std::ptrdiff_t>(fibs.size())));
    const SourceCounters counters = stream.Counters();
    EXPECT_TRUE(counters.ended);
    EXPECT_EQ(counters.input.bytesRead, kLargeFile);
    EXPECT_EQ(counters.input.bytesSkipped, kLargeFile - eti.size());
    // The read buffer (64 kB) and the framer's window, never the file.
    EXPECT_LE(stream.PeakBytesHeld(), size_t{1} << 20);
}

TEST_F(ByteStreamTest, LoopsBackToTheFirstByteWhenAsked) {
    const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    const Bytes part(fic.begin(), fic.begin() + 100 * 32);
    ByteStream stream(FileInput(Write("part.fic", part)), std::make_shared<InputMonitor>());
    stream.SetLoop(true);
    ASSERT_TRUE(stream.StartReader());
    const Bytes fibs = TakeAll(stream, 250);
    ASSERT_GE(fibs.size(), 250u * 32);
    Bytes expected = part;
    expected.insert(expected.end(), part.begin(), part.end());
    expected.insert(expected.end(), part.begin(), part.begin() + 50 * 32);
    EXPECT_EQ(Bytes(fibs.begin(), fibs.begin() + 250 * 32), expected);
}

TEST_F(ByteStreamTest, AnInputWithoutFibsEndsWithTheCauseAFileWouldGive) {
    const Bytes eti = ReadFile(CorpusPath("basic.eti"));
    struct Case {
        const char *what;
        Bytes content;
        uint64_t size;
        int status;
    };
    const Case cases[] = {
        {"empty", {}, 0, kInputErrorEmpty},
        {"shorter than a frame", Bytes(eti.begin(), eti.begin() + 1000), 0, kInputErrorTruncated},
        {"5 MB of zeros", {}, 5u << 20, kInputErrorFormat},
    };
    for (const Case &c : cases) {
        ByteStream stream(FileInput(Write("input", c.content, c.size)), std::make_shared<InputMonitor>());
        ASSERT_TRUE(stream.StartReader());
        EXPECT_EQ(stream.WaitForFirst(std::chrono::steady_clock::now() + std::chrono::seconds(60)),
                  ByteStream::First::kNoFibs)
            << c.what;
        EXPECT_EQ(stream.EndStatus(), c.status) << c.what;
    }
    ByteStream missing(FileInput((dir_ / "missing").string()), std::make_shared<InputMonitor>());
    ASSERT_TRUE(missing.StartReader());
    EXPECT_EQ(missing.WaitForFirst(std::chrono::steady_clock::now() + std::chrono::seconds(60)),
              ByteStream::First::kNoFibs);
    EXPECT_EQ(missing.EndStatus(), kInputErrorOpen);
}

} // namespace
