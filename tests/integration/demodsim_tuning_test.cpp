// The driver's tuning exports as a receiver application calls them: the
// channel raster, frequency parsing, the tuning settings and their checks,
// retuning without a tuner open, and tuner sources that cannot open (one
// line from DEMODSIM_GetOpenProblem).
#include <gtest/gtest.h>

#include <string>

#include "demodsim.h"
#if !defined(_WIN32) // this binary has no Winsock in the Windows build
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/rtl_tcp_server.h"
#endif

namespace {

std::string OpenProblem() {
    char text[512];
    DEMODSIM_GetOpenProblem(text, sizeof text);
    return text;
}

DemodTuning Tuning(uint32_t hz) {
    DemodTuning t{};
    t.frequencyHz = hz;
    t.autoGain = 1;
    return t;
}

// Leaves the driver as the other tests expect it: closed, tuning as the tuner is.
class DemodSimTuning : public ::testing::Test {
protected:
    void TearDown() override {
        DEMODSIM_Close();
        DemodTuning t = Tuning(0);
        DEMODSIM_SetTuning(&t);
    }
};

TEST_F(DemodSimTuning, ChannelRaster) {
    uint32_t hz = 0;
    ASSERT_EQ(DEMODSIM_ChannelFrequency("12C", &hz), DEMODSIM_OK);
    EXPECT_EQ(hz, 227360000u);
    ASSERT_EQ(DEMODSIM_ChannelFrequency("la", &hz), DEMODSIM_OK);
    EXPECT_EQ(hz, 1452960000u);
    ASSERT_EQ(DEMODSIM_ChannelFrequency("10N", &hz), DEMODSIM_OK);
    EXPECT_EQ(hz, 210096000u);
    EXPECT_EQ(DEMODSIM_ChannelFrequency("14A", &hz), DEMODSIM_E_ARGUMENT);
    EXPECT_EQ(DEMODSIM_ChannelFrequency(nullptr, &hz), DEMODSIM_E_ARGUMENT);
    EXPECT_EQ(DEMODSIM_ChannelFrequency("12C", nullptr), DEMODSIM_E_ARGUMENT);

    char name[8];
    ASSERT_EQ(DEMODSIM_GetChannel(0, name, sizeof name, &hz), DEMODSIM_OK);
    EXPECT_STREQ(name, "5A");
    EXPECT_EQ(hz, 174928000u);
    ASSERT_EQ(DEMODSIM_GetChannel(37, name, sizeof name, &hz), DEMODSIM_OK);
    EXPECT_STREQ(name, "13F");
    ASSERT_EQ(DEMODSIM_GetChannel(60, name, sizeof name, &hz), DEMODSIM_OK);
    EXPECT_STREQ(name, "LW");
    EXPECT_EQ(DEMODSIM_GetChannel(61, name, sizeof name, &hz), DEMODSIM_E_ARGUMENT);
    // A name cut to the buffer, always terminated; no buffer at all is fine.
    char two[2] = {'x', 'x'};
    ASSERT_EQ(DEMODSIM_GetChannel(37, two, sizeof two, nullptr), DEMODSIM_OK);
    EXPECT_STREQ(two, "1");
    EXPECT_EQ(DEMODSIM_GetChannel(0, nullptr, 0, &hz), DEMODSIM_OK);
}

TEST_F(DemodSimTuning, Frequencies) {
    uint32_t hz = 0;
    ASSERT_EQ(DEMODSIM_ParseFrequency("227.360M", &hz), DEMODSIM_OK);
    EXPECT_EQ(hz, 227360000u);
    ASSERT_EQ(DEMODSIM_ParseFrequency("227360000", &hz), DEMODSIM_OK);
    EXPECT_EQ(hz, 227360000u);
    for (const char *bad : {"", "x", "0", "5G", "227,36M"}) EXPECT_EQ(DEMODSIM_ParseFrequency(bad, &hz), DEMODSIM_E_ARGUMENT) << bad;
    EXPECT_EQ(DEMODSIM_ParseFrequency(nullptr, &hz), DEMODSIM_E_ARGUMENT);
}

TEST_F(DemodSimTuning, SettingsAreChecked) {
    DemodTuning t = Tuning(227360000);
    EXPECT_EQ(DEMODSIM_SetTuning(&t), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_SetTuning(nullptr), DEMODSIM_E_ARGUMENT);
    const auto refused = [](void (*change)(DemodTuning &)) {
        DemodTuning bad = Tuning(227360000);
        change(bad);
        return DEMODSIM_SetTuning(&bad) == DEMODSIM_E_ARGUMENT;
    };
    EXPECT_TRUE(refused([](DemodTuning &b) { b.ppm = 1001; }));
    EXPECT_TRUE(refused([](DemodTuning &b) { b.ppm = -1001; }));
    EXPECT_TRUE(refused([](DemodTuning &b) { b.autoGain = 2; }));
    EXPECT_TRUE(refused([](DemodTuning &b) { b.gainTenthsDb = 1001; }));
    EXPECT_TRUE(refused([](DemodTuning &b) { b.quickProbe = -1; }));
    t.frequencyHz = 0; // as the tuner is
    EXPECT_EQ(DEMODSIM_SetTuning(&t), DEMODSIM_OK);
}

TEST_F(DemodSimTuning, RetuningNeedsATunerOpen) {
    DEMODSIM_Close();
    EXPECT_EQ(DEMODSIM_Tune(227360000, 1000), DEMODSIM_E_STATE);
    EXPECT_EQ(DEMODSIM_Tune(0, 1000), DEMODSIM_E_ARGUMENT);
}

TEST_F(DemodSimTuning, TunersThatCannotOpenSayWhyInOneLine) {
    DemodTuning t = Tuning(227360000);
    ASSERT_EQ(DEMODSIM_SetTuning(&t), DEMODSIM_OK);
    // Port 1 on the loopback: nothing listens there.
    EXPECT_EQ(DEMODSIM_OpenSource("rtl_tcp://127.0.0.1:1", 2000), DEMODSIM_E_CONNECT);
    EXPECT_NE(OpenProblem().find("cannot connect to 127.0.0.1:1"), std::string::npos) << OpenProblem();
    EXPECT_EQ(DEMODSIM_OpenSource("rtl_tcp://", 2000), DEMODSIM_E_ARGUMENT);
    EXPECT_NE(OpenProblem().find("expected rtl_tcp://HOST:PORT"), std::string::npos) << OpenProblem();
    EXPECT_EQ(DEMODSIM_OpenSource("rtlsdr://x", 2000), DEMODSIM_E_ARGUMENT);
    // No dongle here (and maybe no librtlsdr): one line either way.
    const int rc = DEMODSIM_OpenSource("rtlsdr://0", 2000);
    if (rc == DEMODSIM_OK) {
        DEMODSIM_Close();
        GTEST_SKIP() << "an RTL-SDR dongle with a DAB signal is here";
    }
    EXPECT_EQ(rc, DEMODSIM_E_CONNECT);
    const std::string problem = OpenProblem();
    EXPECT_TRUE(problem.find("needs the RTL-SDR library") != std::string::npos ||
                problem.find("no RTL-SDR dongle is connected") != std::string::npos)
        << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_EQ(DEMODSIM_Tune(227360000, 1000), DEMODSIM_E_STATE);
}

#if !defined(_WIN32)
// Through the local rtl_tcp server: a tuner opened on 12C, retuned to 11D,
// and the quick probe passing an empty channel at once.
TEST_F(DemodSimTuning, OpensRetunesAndProbes) {
    // The shared recordings beside the repository, as the radio tests find them.
    const std::string dir = std::string(ENSCAN_TEST_DATA_DIR) + "/../../../shared/radio";
    if (!std::filesystem::exists(dir + "/basic.cu8") || !std::filesystem::exists(dir + "/announce.cu8"))
        GTEST_SKIP() << "no IQ recordings in " << dir;
    const auto load = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return rtl_tcp_test::Bytes(std::istreambuf_iterator<char>(in), {});
    };
    rtl_tcp_test::RtlTcpServer server;
    server.Place(227360000, load(dir + "/basic.cu8"));
    server.Place(222064000, load(dir + "/announce.cu8"));
    const std::string source = "rtl_tcp://127.0.0.1:" + std::to_string(server.Port());

    DemodTuning t = Tuning(227360000);
    ASSERT_EQ(DEMODSIM_SetTuning(&t), DEMODSIM_OK);
    ASSERT_EQ(DEMODSIM_OpenSource(source.c_str(), 10000), DEMODSIM_OK) << OpenProblem();
    DemodRadioStats stats{};
    ASSERT_EQ(DEMODSIM_GetRadioStats(&stats), DEMODSIM_OK);
    EXPECT_EQ(stats.mode, 1);
    ASSERT_EQ(DEMODSIM_Tune(222064000, 10000), DEMODSIM_OK) << OpenProblem();
    ASSERT_EQ(DEMODSIM_GetRadioStats(&stats), DEMODSIM_OK);
    EXPECT_EQ(stats.mode, 2);
    EXPECT_EQ(server.Frequency(), 222064000u);
    DEMODSIM_Close();

    t = Tuning(174928000);
    t.quickProbe = 1;
    ASSERT_EQ(DEMODSIM_SetTuning(&t), DEMODSIM_OK);
    EXPECT_EQ(DEMODSIM_OpenSource(source.c_str(), 10000), DEMODSIM_E_FORMAT);
    EXPECT_EQ(OpenProblem(), "no DAB signal on 174.928 MHz (no null symbols in 300 ms of samples)");
}
#endif

} // namespace
