// The RTL-SDR dongle source without a dongle: its address, and the one line
// for a library that is not there, one that is not librtlsdr, and (where
// librtlsdr is installed) no dongle connected.
#include "radio/rtlsdr_source.h"

#include <gtest/gtest.h>

namespace {

TEST(RtlSdrSource, Addresses) {
    // An address without an index means the first dongle, index 0.
    const struct {
        const char *text;
        uint32_t index;
    } good[] = {{"rtlsdr://0", 0}, {"rtlsdr://1", 1}, {"rtlsdr://", 0}, {"rtlsdr://12", 12}};
    for (const auto &c : good) {
        uint32_t index = 99;
        std::string problem;
        ASSERT_TRUE(radio::ParseRtlSdrAddress(c.text, &index, &problem)) << c.text << ": " << problem;
        EXPECT_EQ(index, c.index);
    }
    // Only plain digits may follow the two slashes: a sign, a trailing blank or a fourth digit is
    // refused.
    for (const char *text : {"rtlsdr://x", "rtlsdr://-1", "rtlsdr://1234", "rtlsdr:/0", "rtl_tcp://0", "rtlsdr://0 "}) {
        uint32_t index = 99;
        std::string problem;
        EXPECT_FALSE(radio::ParseRtlSdrAddress(text, &index, &problem)) << text;
        EXPECT_NE(problem.find("expected rtlsdr://INDEX"), std::string::npos) << problem;
    }
}

TEST(RtlSdrSource, MissingLibraryIsOneLine) {
    radio::RtlSdrSource source;
    radio::RtlSdrSource::Options options;
    // Open loads the library by this name at run time, so the result is the same whether or not
    // librtlsdr is installed.
    options.library = "librtlsdr-not-here.so.0";
    std::string problem;
    EXPECT_FALSE(source.Open(0, {}, options, &problem));
    EXPECT_EQ(problem, "rtlsdr://0 needs the RTL-SDR library (librtlsdr-not-here.so.0), which is not installed here");
    EXPECT_FALSE(source.IsOpen());
    std::complex<float> samples[4];
    radio::RtlSdrSource::Status status;
    // Reading a source that never opened must return at once and still write status, which has no
    // initial value here.
    EXPECT_EQ(source.Read(samples, 4, &status, &problem), 0u);
    EXPECT_EQ(status, radio::RtlSdrSource::Status::kFailed);
}

TEST(RtlSdrSource, LibraryThatIsNotLibrtlsdrIsOneLine) {
#if defined(_WIN32)
    const char *other = "kernel32.dll";
#else
    // This library loads, so Open gets past the missing-library case and fails at looking up the
    // first function it needs.
    const char *other = "libm.so.6";
#endif
    radio::RtlSdrSource source;
    radio::RtlSdrSource::Options options;
    options.library = other;
    std::string problem;
    // A non-zero index shows that the message names the dongle asked for rather than a fixed 0.
    EXPECT_FALSE(source.Open(2, {}, options, &problem));
    EXPECT_EQ(problem, std::string("rtlsdr://2 cannot use ") + other +
                           ": it is not the RTL-SDR library (it has no rtlsdr_get_device_count)");
}

TEST(RtlSdrSource, WithoutADongleIsOneLine) {
    // Whichever this machine lacks: the library, or (with librtlsdr installed) a dongle.
    radio::RtlSdrSource source;
    std::string problem;
    // GTEST_SKIP returns from the test, so the checks below see only a failed Open.
    if (source.Open(0, {}, {}, &problem)) GTEST_SKIP() << "an RTL-SDR dongle is connected here";
    const bool noLibrary = problem == std::string("rtlsdr://0 needs the RTL-SDR library (") + radio::kRtlSdrLibrary +
                                          "), which is not installed here";
    const bool noDongle = problem == "rtlsdr://0: no RTL-SDR dongle is connected";
    // Either exact text will do, but a third kind of failure is reported with its message.
    EXPECT_TRUE(noLibrary || noDongle) << problem;
}

} // namespace
