// The rtl_tcp greeting and command encoding, byte by byte.
#include "radio/rtl_tcp_protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace rtl = radio::rtl_tcp;
using Bytes = std::vector<uint8_t>;

// Turns the fixed-size command into a vector, so that it compares with the byte lists and prints
// on failure.
Bytes Of(const rtl::CommandBytes &c) { return Bytes(c.begin(), c.end()); }

TEST(RtlTcpProtocol, GreetingsThatParse) {
    // Four magic bytes, then tuner type and gain count, both big-endian. The third row uses a
    // different value in every byte, so a swapped order shows (01 02 03 04 is 0x01020304), and its
    // high bytes from 0xfc up would expose sign extension.
    const struct {
        Bytes bytes;
        uint32_t tuner, gains;
    } cases[] = {
        {{'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29}, 5, 29},
        {{'R', 'T', 'L', '0', 0, 0, 0, 1, 0, 0, 0, 14}, 1, 14},
        {{'R', 'T', 'L', '0', 0x01, 0x02, 0x03, 0x04, 0xff, 0xfe, 0xfd, 0xfc}, 0x01020304, 0xfffefdfc},
        // Samples may follow in the same read: only the first 12 bytes are the greeting.
        {{'R', 'T', 'L', '0', 0, 0, 0, 6, 0, 0, 0, 0, 127, 128, 0, 255}, 6, 0},
    };
    for (const auto &c : cases) {
        rtl::Greeting g;
        std::string problem;
        // Stops at a refusal, so the fields are not compared when nothing was parsed.
        ASSERT_TRUE(rtl::ParseGreeting(c.bytes.data(), c.bytes.size(), &g, &problem)) << problem;
        EXPECT_EQ(g.tunerType, c.tuner);
        EXPECT_EQ(g.gainCount, c.gains);
    }
}

TEST(RtlTcpProtocol, GreetingsRefusedInOneLine) {
    const struct {
        Bytes bytes;
        // A piece the message must contain; the trailing space in "sent 1 byte " pins the
        // singular, which "sent 1 bytes" would fail.
        const char *says;
    } cases[] = {
        {{}, "sent 0 bytes"},
        {{'R'}, "sent 1 byte "},
        {{'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0}, "sent 11 bytes"},
        {{'r', 't', 'l', '0', 0, 0, 0, 5, 0, 0, 0, 29}, "first bytes are 72746c30"},
        {{'R', 'T', 'L', '1', 0, 0, 0, 5, 0, 0, 0, 29}, "52544c31"},
        {{'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0'}, "48545450"},
        {{'H', 'T', 'T', 'P'}, "48545450"}, // a wrong start is told before the whole greeting
        {{0x7f, 0x80, 0x7f, 0x80, 0x7f, 0x80, 0x7f, 0x80, 0x7f, 0x80, 0x7f, 0x80}, "7f807f80"},
    };
    // Shows the order of the checks: eleven bytes with the right start are reported as too short,
    // while four bytes of "HTTP" are already reported by their content. The magic is
    // case-sensitive, as the lower-case row shows. For the empty row the length has to be tested
    // before any byte is read.
    for (const auto &c : cases) {
        rtl::Greeting g;
        std::string problem;
        EXPECT_FALSE(rtl::ParseGreeting(c.bytes.data(), c.bytes.size(), &g, &problem));
        EXPECT_NE(problem.find("not an rtl_tcp server"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

TEST(RtlTcpProtocol, GreetingRoundTrip) {
    const auto bytes = rtl::EncodeGreeting({5, 29});
    // Compared with literal bytes first, because encoder and parser could share a wrong byte order
    // and still agree with each other.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29}));
    rtl::Greeting g;
    std::string problem;
    ASSERT_TRUE(rtl::ParseGreeting(bytes.data(), bytes.size(), &g, &problem));
    EXPECT_EQ(g.tunerType, 5u);
    EXPECT_EQ(g.gainCount, 29u);
}

TEST(RtlTcpProtocol, Commands) {
    // One command byte, then the value as 32 bits big-endian: 227360000 is 0x0d8d3d00. Negative
    // values travel in two's complement, so -10 is ff ff ff f6 and -300 is ff ff fe d4. Gain is in
    // tenths of a dB, making 496 a gain of 49.6 dB.
    const struct {
        rtl::CommandBytes command;
        Bytes bytes;
    } cases[] = {
        {rtl::SetFrequency(227360000), {0x01, 0x0d, 0x8d, 0x3d, 0x00}},
        {rtl::SetFrequency(1490624000), {0x01, 0x58, 0xd9, 0x1e, 0x00}},
        {rtl::SetSampleRate(2048000), {0x02, 0x00, 0x1f, 0x40, 0x00}},
        {rtl::SetGainMode(false), {0x03, 0, 0, 0, 0}},
        {rtl::SetGainMode(true), {0x03, 0, 0, 0, 1}},
        {rtl::SetGain(496), {0x04, 0x00, 0x00, 0x01, 0xf0}},
        {rtl::SetGain(0), {0x04, 0, 0, 0, 0}},
        {rtl::SetGain(-10), {0x04, 0xff, 0xff, 0xff, 0xf6}},
        {rtl::SetFrequencyCorrection(57), {0x05, 0, 0, 0, 57}},
        {rtl::SetFrequencyCorrection(-1), {0x05, 0xff, 0xff, 0xff, 0xff}},
        {rtl::SetFrequencyCorrection(-300), {0x05, 0xff, 0xff, 0xfe, 0xd4}},
        {rtl::SetAgc(true), {0x08, 0, 0, 0, 1}},
        {rtl::SetAgc(false), {0x08, 0, 0, 0, 0}},
        {rtl::EncodeCommand(rtl::Command::kFrequency, 0xffffffff), {0x01, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Of(c.command), c.bytes);
        uint8_t command = 0;
        uint32_t value = 0;
        // Takes no length, so the caller has to supply all five bytes.
        rtl::DecodeCommand(c.command.data(), &command, &value);
        EXPECT_EQ(command, c.bytes[0]);
        // Each shifted byte is widened to uint32_t first; left as a byte it would be promoted to
        // signed int, and 0xff << 24 does not fit there.
        EXPECT_EQ(value, uint32_t{c.bytes[1]} << 24 | uint32_t{c.bytes[2]} << 16 | uint32_t{c.bytes[3]} << 8 | c.bytes[4]);
    }
}

TEST(RtlTcpProtocol, TunerNames) {
    EXPECT_EQ(rtl::TunerName(5), "R820T");
    EXPECT_EQ(rtl::TunerName(1), "E4000");
    // Type 0 gets no number, whereas an unlisted type such as 9 is named with its number so it can
    // be told apart.
    EXPECT_EQ(rtl::TunerName(0), "unknown tuner");
    EXPECT_EQ(rtl::TunerName(9), "unknown tuner 9");
}

} // namespace
