// The dongle source's streaming, on a stand-in for librtlsdr: every sample
// in order past the ring's size, one line for a dongle that stalls or goes
// away, and Interrupt and Close that never wait on the dongle.
#include "radio/rtlsdr_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr size_t kBlockSamples = 16384; // the source's blocks: 32768 bytes

// The stand-in, loaded by the same path the source loads it by (one copy,
// one dongle), and the functions a test plans it with.
struct Fake {
    using Plan = void (*)(uint32_t blocks, int endWith);
    using Count = uint32_t (*)();
    using Byte = uint8_t (*)(uint64_t offset);

    std::string path = ENSCAN_FAKE_RTLSDR;
    Plan plan = nullptr;
    Count cancels = nullptr;
    Count frequency = nullptr;
    Count entered = nullptr;
    Count refused = nullptr;
    using Hold = void (*)();
    Hold holdUntilACancelIsRefused = nullptr;
    Byte byte = nullptr;

    Fake() {
#if defined(_WIN32)
        HMODULE handle = LoadLibraryA(path.c_str());
        auto find = [&](const char *name) { return reinterpret_cast<void (*)(void)>(GetProcAddress(handle, name)); };
#else
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto find = [&](const char *name) { return reinterpret_cast<void (*)(void)>(dlsym(handle, name)); };
#endif
        if (handle == nullptr) return;
        plan = reinterpret_cast<Plan>(find("fake_rtlsdr_plan"));
        cancels = reinterpret_cast<Count>(find("fake_rtlsdr_cancels"));
        frequency = reinterpret_cast<Count>(find("fake_rtlsdr_frequency"));
        byte = reinterpret_cast<Byte>(find("fake_rtlsdr_byte"));
        entered = reinterpret_cast<Count>(find("fake_rtlsdr_entered"));
        refused = reinterpret_cast<Count>(find("fake_rtlsdr_refused"));
        holdUntilACancelIsRefused = reinterpret_cast<Hold>(find("fake_rtlsdr_hold_until_a_cancel_is_refused"));
    }
    bool Ready() const { return plan && cancels && frequency && byte && entered && refused && holdUntilACancelIsRefused; }

    radio::RtlSdrSource::Options Options(uint32_t readTimeoutMs) const {
        radio::RtlSdrSource::Options options;
        options.library = path;
        options.settleMs = 0;
        options.readTimeoutMs = readTimeoutMs;
        return options;
    }
};

using Status = radio::RtlSdrSource::Status;

TEST(RtlSdrStream, EverySampleInOrderThenOneLineForAStall) {
    Fake fake;
    ASSERT_TRUE(fake.Ready()) << fake.path;
    constexpr uint32_t kBlocks = 80; // more than the ring holds: the dongle waits for the reader
    fake.plan(kBlocks, 0);
    radio::RtlSdrSource source;
    radio::TunerSettings settings;
    settings.frequencyHz = 227360000;
    std::string problem;
    ASSERT_TRUE(source.Open(0, settings, fake.Options(200), &problem)) << problem;
    EXPECT_EQ(fake.frequency(), 227360000u);

    std::vector<std::complex<float>> got(kBlocks * kBlockSamples);
    size_t have = 0;
    while (have < got.size()) {
        Status status = Status::kFailed;
        const size_t n = source.Read(got.data() + have, std::min<size_t>(5000, got.size() - have), &status, &problem);
        ASSERT_EQ(status, Status::kSamples) << "after " << have << " samples: " << problem;
        have += n;
    }
    std::vector<uint8_t> bytes(got.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = fake.byte(i);
    std::vector<std::complex<float>> expected(got.size());
    radio::ConvertIq(radio::IqFormat::kU8, bytes.data(), expected.size(), expected.data());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;

    std::complex<float> more[16];
    Status status = Status::kSamples;
    EXPECT_EQ(source.Read(more, 16, &status, &problem), 0u);
    EXPECT_EQ(status, Status::kStalled);
    EXPECT_EQ(problem, "the RTL-SDR dongle rtlsdr://0 delivered no samples for 200 ms (after 0.6 s of samples)");
    source.Close(); // the reading is cancelled, not waited for
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(fake.cancels(), 1u);
}

TEST(RtlSdrStream, ADongleThatGoesAwayIsOneLine) {
    Fake fake;
    ASSERT_TRUE(fake.Ready()) << fake.path;
    fake.plan(2, -4);
    radio::RtlSdrSource source;
    std::string problem;
    ASSERT_TRUE(source.Open(0, {}, fake.Options(10000), &problem)) << problem;
    std::vector<std::complex<float>> samples(2 * kBlockSamples);
    size_t have = 0;
    Status status = Status::kSamples;
    while (status == Status::kSamples) have += source.Read(samples.data(), samples.size(), &status, &problem);
    EXPECT_EQ(have, 2 * kBlockSamples);
    EXPECT_EQ(status, Status::kFailed);
    EXPECT_EQ(problem, "the RTL-SDR dongle rtlsdr://0 stopped delivering samples (error -4): was it unplugged?");
    // And again, until it is closed.
    EXPECT_EQ(source.Read(samples.data(), 4, &status, &problem), 0u);
    EXPECT_EQ(status, Status::kFailed);
}

TEST(RtlSdrStream, InterruptEndsAReadThatWaitsOnAStalledDongle) {
    Fake fake;
    ASSERT_TRUE(fake.Ready()) << fake.path;
    fake.plan(0, 0);
    radio::RtlSdrSource source;
    std::string problem;
    // A minute allowed: only Interrupt can end the wait within the test.
    ASSERT_TRUE(source.Open(0, {}, fake.Options(60000), &problem)) << problem;
    std::thread other([&source] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        source.Interrupt();
    });
    std::complex<float> samples[16];
    Status status = Status::kSamples;
    EXPECT_EQ(source.Read(samples, 16, &status, &problem), 0u);
    other.join();
    EXPECT_EQ(status, Status::kEnded);
    EXPECT_EQ(source.Read(samples, 16, &status, &problem), 0u);
    EXPECT_EQ(status, Status::kEnded);
    source.Close();
}

// A cancel that reaches librtlsdr while it sets up its reading is refused
// and not kept: Close must ask again. The stand-in holds its set-up until
// the first cancel has been refused, so that Close meets that case every
// time; a Close that asked once would wait for ever (given a minute here).
TEST(RtlSdrStream, CloseAsksAgainWhenItsCancelCameTooEarly) {
    Fake fake;
    ASSERT_TRUE(fake.Ready()) << fake.path;
    fake.plan(0, 0);
    radio::RtlSdrSource source;
    std::string problem;
    // Closed before the streaming thread has even begun: nothing to cancel.
    ASSERT_TRUE(source.Open(0, {}, fake.Options(1000), &problem)) << problem;
    source.Close();
    EXPECT_FALSE(source.IsOpen());

    fake.plan(0, 0);
    fake.holdUntilACancelIsRefused();
    ASSERT_TRUE(source.Open(0, {}, fake.Options(1000), &problem)) << problem;
    while (fake.entered() == 0) std::this_thread::yield(); // the streaming thread is in librtlsdr
    auto closed = std::async(std::launch::async, [&source] { source.Close(); });
    if (closed.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "Close did not end the reading";
        std::_Exit(1); // the streaming thread cannot be joined
    }
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(fake.refused(), 1u);
    EXPECT_EQ(fake.cancels(), 1u);
}

} // namespace
