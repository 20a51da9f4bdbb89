// The rtl_tcp client as a sample source, against the local test server: the
// commands it sends, the samples it converts in step with the stream, retuning,
// the tuning options, and every way a server can fail it (one line each, in
// bounded time).
#include "radio/rtl_tcp_source.h"
#include "support/rtl_tcp_server.h"

#include <gtest/gtest.h>

namespace {

using radio::RtlTcpSource;
using rtl_tcp_test::Behaviour;
using rtl_tcp_test::Bytes;
using rtl_tcp_test::RtlTcpServer;
using rtl_tcp_test::ServerOptions;
using Status = RtlTcpSource::Status;

constexpr uint32_t k12C = 227360000;
constexpr uint32_t k11D = 222064000;

// A linear congruential generator: the state wraps modulo 2^32, and the top byte is used because
// the low bits of such a generator repeat after short periods. The same seed gives the same
// recording on every platform, so a failure can be reproduced.
Bytes RandomBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

radio::RtlTcpAddress Local(const RtlTcpServer &server) { return {"127.0.0.1", server.Port()}; }

// Both waits are capped at two seconds, so a server that goes quiet fails a test instead of
// hanging it. The settling time keeps its default here; tests that need another limit change their
// own copy.
RtlTcpSource::Options Quick() {
    RtlTcpSource::Options o;
    o.connectTimeoutMs = 2000;
    o.readTimeoutMs = 2000;
    return o;
}

// Reads samples until `run` of them in a row equal the recording at their
// place in the stream (dropped samples count: the stream's clock runs on);
// false when the source stops or `limit` samples pass first.
bool ReadUntilOnAir(RtlTcpSource &source, const Bytes &recording, size_t run, size_t limit) {
    std::vector<std::complex<float>> samples(20000);
    size_t matching = 0;
    for (size_t seen = 0; seen < limit && matching < run;) {
        Status status;
        std::string problem;
        // Taken before Read, since Read moves both counters. If a call drops samples and also
        // returns some, that batch is compared at the wrong place, the run restarts, and the next
        // call is aligned again.
        const uint64_t before = source.SamplesDelivered() + source.SamplesDropped();
        const size_t n = source.Read(samples.data(), samples.size(), &status, &problem);
        if (status != Status::kSamples) return false;
        for (size_t i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>((before + i) * 2 % recording.size());
            // Byte 0 becomes -0.99609375 and byte 255 becomes +0.99609375. Exact comparison works
            // because a byte minus 127.5 and a division by 128 are both exact in a float.
            const std::complex<float> expected{(recording[at] - 127.5f) / 128.0f,
                                               (recording[(at + 1) % recording.size()] - 127.5f) / 128.0f};
            // One mismatch starts the count again, so chance matches in settling samples cannot
            // add up to a run.
            matching = samples[i] == expected ? matching + 1 : 0;
        }
        seen += n;
    }
    // The loop also ends at the limit, so the run length has to be checked once more here.
    return matching >= run;
}

TEST(RtlTcpSource, OpensWithTheSettingsInOrderAndServesSamples) {
    RtlTcpServer server;
    // Different seeds and lengths, so a source still receiving the first recording cannot pass for
    // the second over a long run. Both lengths are even, to hold whole I/Q pairs.
    const Bytes at12C = RandomBytes(200000, 3), at11D = RandomBytes(150002, 4);
    server.Place(k12C, at12C);
    server.Place(k11D, at11D);
    radio::TunerSettings settings;
    settings.frequencyHz = k12C;
    settings.ppm = -12;
    settings.autoGain = false;
    settings.gainTenthsDb = 496;
    RtlTcpSource source;
    std::string problem;
    ASSERT_TRUE(source.Open(Local(server), settings, Quick(), &problem)) << problem;
    EXPECT_EQ(source.ServerGreeting().tunerType, 5u);
    EXPECT_EQ(source.ServerGreeting().gainCount, 29u);
    EXPECT_EQ(source.Name(), "rtl_tcp://127.0.0.1:" + std::to_string(server.Port()));

    // After the settling time, every sample is the recording's, converted, in step with the stream.
    ASSERT_TRUE(ReadUntilOnAir(source, at12C, 300000, 4000000));
    // A fifth of 2048000 samples a second is 409600 samples, dropped by the default settling time
    // that Quick leaves alone.
    EXPECT_EQ(source.SamplesDropped(), 2048000u / 5); // 200 ms

    const auto commands = server.Commands();
    // The ppm of -12 travels as its 32-bit two's complement, 2^32 - 12 = 0xfffffff4. Manual gain
    // mode (0x03 with 1) has to come before the gain value (0x04), because librtlsdr takes a gain
    // only in manual mode.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {0x02, 2048000u}, {0x05, 0xfffffff4u}, {0x01, k12C}, {0x03, 1u}, {0x04, 496u}, {0x08, 0u}};
    // Fatal on a mismatch, because the loop below indexes commands by the expected length.
    ASSERT_EQ(commands.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(commands[i].command, expected[i].first) << i;
        EXPECT_EQ(commands[i].value, expected[i].second) << i;
    }

    // Retuned: the samples after the settling time are the other recording's.
    ASSERT_TRUE(source.Tune(k11D, &problem)) << problem;
    // Only this counter restarts on a retune. The delivered and dropped totals run on, and
    // ReadUntilOnAir needs that to find its place in the second recording.
    EXPECT_EQ(source.SamplesSinceTune(), 0u);
    ASSERT_TRUE(ReadUntilOnAir(source, at11D, 300000, 4000000));
    // Checked at both ends: the server received the new frequency, and the source's own settings
    // follow it.
    EXPECT_EQ(server.Frequency(), k11D);
    EXPECT_EQ(source.Settings().frequencyHz, k11D);
}

TEST(RtlTcpSource, AutomaticGainSendsNoGainValue) {
    RtlTcpServer server;
    radio::TunerSettings settings; // automatic gain, no frequency: left as the server has it
    RtlTcpSource source;
    std::string problem;
    ASSERT_TRUE(source.Open(Local(server), settings, Quick(), &problem)) << problem;
    std::vector<std::complex<float>> samples(1 << 16);
    Status status;
    for (int i = 0; i < 20; ++i) source.Read(samples.data(), samples.size(), &status, &problem);
    ASSERT_EQ(status, Status::kSamples) << problem;
    const auto commands = server.Commands();
    // Two of the six commands of a full set-up are absent: 0x01, as no frequency was given, and
    // 0x04, as the gain is automatic. Gain mode is still sent, with 0, so a manual mode left on
    // the server does not stay.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].command, 0x02);
    EXPECT_EQ(commands[1].command, 0x05);
    EXPECT_EQ(commands[1].value, 0u);
    EXPECT_EQ(commands[2].command, 0x03);
    EXPECT_EQ(commands[2].value, 0u);
    EXPECT_EQ(commands[3].command, 0x08);
}

TEST(RtlTcpSource, SmallReadsKeepIAndQPaired) {
    RtlTcpServer server;
    // On air where the server is before any tuning (frequency 0): every sample from the first is the recording's.
    const Bytes onAir = RandomBytes(4098, 5);
    server.Place(0, onAir);
    RtlTcpSource source;
    RtlTcpSource::Options options = Quick();
    // With no settling nothing is dropped, so sample i of the output is exactly bytes 2i and 2i +
    // 1 of the stream.
    options.settleMs = 0;
    std::string problem;
    ASSERT_TRUE(source.Open(Local(server), {}, options, &problem)) << problem;
    // Reads of one to three samples, ending wherever the socket's pieces end.
    std::vector<std::complex<float>> all;
    std::complex<float> few[3];
    Status status;
    size_t size = 1;
    // The recording holds 2049 samples, so 6000 samples go through its end twice and test the
    // pairing across the wrap too.
    while (all.size() < 6000) {
        const size_t n = source.Read(few, size, &status, &problem);
        ASSERT_EQ(status, Status::kSamples) << problem;
        // Must hold before the insert, which would otherwise copy from beyond the three elements
        // of few.
        ASSERT_LE(n, size);
        all.insert(all.end(), few, few + n);
        // Cycles 1, 2, 3, 1: 1 % 3 + 1 = 2, 2 % 3 + 1 = 3, 3 % 3 + 1 = 1.
        size = size % 3 + 1;
    }
    EXPECT_EQ(source.SamplesDropped(), 0u);
    for (size_t i = 0; i < all.size(); ++i) {
        const size_t at = i * 2 % onAir.size();
        // No wrap is needed for at + 1: both at and the length are even, so it is at most 4097.
        ASSERT_EQ(all[i], (std::complex<float>{(onAir[at] - 127.5f) / 128.0f, (onAir[at + 1] - 127.5f) / 128.0f})) << i;
    }
}

TEST(RtlTcpSource, ServersThatFailAreOneLineEach) {
    const struct {
        Behaviour behaviour;
        const char *says;
    } cases[] = {
        {Behaviour::kWrongGreeting, "is not an rtl_tcp server: its first bytes are 48545450"},
        {Behaviour::kSilent, "sent no rtl_tcp greeting within 300 ms (0 of its 12 bytes)"},
        {Behaviour::kCloseAtOnce, "closed the connection before its rtl_tcp greeting"},
    };
    for (const auto &c : cases) {
        ServerOptions options;
        options.behaviour = c.behaviour;
        RtlTcpServer server(options);
        RtlTcpSource source;
        RtlTcpSource::Options quick = Quick();
        // The connect timeout also bounds the wait for the greeting. The expected text of the
        // silent case quotes this 300, so the two change together.
        quick.connectTimeoutMs = 300;
        std::string problem;
        EXPECT_FALSE(source.Open(Local(server), {}, quick, &problem));
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_NE(problem.find("rtl_tcp://127.0.0.1:"), std::string::npos) << problem;
        // The message must fit on one line, whatever the server sent.
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        EXPECT_FALSE(source.IsOpen());
    }
}

TEST(RtlTcpSource, NobodyListening) {
    uint16_t port = 0;
    { // A port that was free a moment ago.
        RtlTcpServer server;
        // The port is copied out so that it outlives the server, which is gone before Open tries
        // to connect.
        port = server.Port();
    }
    RtlTcpSource source;
    std::string problem;
    EXPECT_FALSE(source.Open({"127.0.0.1", port}, {}, Quick(), &problem));
    EXPECT_NE(problem.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos) << problem;
}

TEST(RtlTcpSource, StreamThatDropsOrStallsEndsInOneLine) {
    // The first pass closes the connection after the last byte; the second keeps it open but
    // silent, which only the read timeout can detect.
    for (const bool drop : {true, false}) {
        ServerOptions options;
        options.stopAfterBytes = 2048000; // half a second of samples
        options.closeWhenStopped = drop;
        RtlTcpServer server(options);
        RtlTcpSource source;
        RtlTcpSource::Options quick = Quick();
        quick.readTimeoutMs = 300;
        std::string problem;
        ASSERT_TRUE(source.Open(Local(server), {}, quick, &problem)) << problem;
        std::vector<std::complex<float>> samples(1 << 16);
        Status status = Status::kSamples;
        // The cap of ten million samples ends the loop if the source never reports the end; the
        // stream itself holds about a tenth of that.
        uint64_t total = 0;
        while (status == Status::kSamples && total < 10000000) total += source.Read(samples.data(), samples.size(), &status, &problem);
        EXPECT_EQ(status, drop ? Status::kEnded : Status::kStalled) << problem;
        // 2048000 bytes are 1024000 samples, or 0.5 s. Dropped samples count towards it, so the
        // duration in the message is that of the stream received, not of the samples handed out.
        EXPECT_EQ(source.SamplesDelivered() + source.SamplesDropped(), 1024000u);
        EXPECT_NE(problem.find(drop ? "closed the connection after 0.5 s of samples"
                                    : "sent no samples for 300 ms (after 0.5 s of samples)"),
                  std::string::npos)
            << problem;
        // Reading on after the end answers at once, with the same kind of line.
        if (drop) {
            EXPECT_EQ(source.Read(samples.data(), samples.size(), &status, &problem), 0u);
            // The end is reported as kEnded once; a later read finds no stream to read and gives
            // kFailed.
            EXPECT_EQ(status, Status::kFailed);
        }
    }
}

TEST(RtlTcpSource, Addresses) {
    // A missing port means 1234. An IPv6 host needs square brackets, which keep its colons apart
    // from the port's, and the parsed host comes back without them.
    const struct {
        const char *text;
        const char *host;
        uint16_t port;
    } good[] = {
        {"rtl_tcp://127.0.0.1:1234", "127.0.0.1", 1234},
        {"rtl_tcp://localhost", "localhost", 1234},
        {"rtl_tcp://radio.example:7000", "radio.example", 7000},
        {"rtl_tcp://[::1]:1235", "::1", 1235},
        {"rtl_tcp://[::1]", "::1", 1234},
    };
    for (const auto &c : good) {
        radio::RtlTcpAddress a;
        std::string problem;
        ASSERT_TRUE(radio::ParseRtlTcpAddress(c.text, &a, &problem)) << c.text << ": " << problem;
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
    // Ports 0 and 65536 lie just outside the accepted range, and a colon with nothing after it is
    // an error rather than the default port.
    for (const char *text : {"rtl_tcp://", "rtl_tcp://:1234", "rtl_tcp://h:0", "rtl_tcp://h:65536", "rtl_tcp://h:12a",
                             "rtl_tcp://h:", "tcp://h:1234", "rtl_tcp://::1:1234", "rtl_tcp://[::1", "rtl_tcp://[]:1",
                             "rtl_tcp://[::1]x", "rtl_tcp://h/x:1"}) {
        radio::RtlTcpAddress a;
        std::string problem;
        EXPECT_FALSE(radio::ParseRtlTcpAddress(text, &a, &problem)) << text;
        EXPECT_NE(problem.find("expected rtl_tcp://HOST:PORT"), std::string::npos) << problem;
    }
    EXPECT_TRUE(radio::IsRtlTcpAddress("rtl_tcp://x"));
    EXPECT_FALSE(radio::IsRtlTcpAddress("rtlsdr://0"));
}

TEST(RtlTcpSource, GainAndPpmOptions) {
    // Gains are held in tenths of a decibel, rounded to the nearest: 49.66 is 496.6 tenths and
    // becomes 497. With automatic gain the tenths stay 0.
    const struct {
        const char *text;
        bool automatic;
        int tenths;
    } gains[] = {
        {"auto", true, 0}, {"AUTO", true, 0}, {"49.6", false, 496}, {"0", false, 0},     {"20", false, 200},
        {"-1", false, -10}, {"-1.0", false, -10}, {"+7.7", false, 77}, {"49.66", false, 497}, {".5", false, 5},
        {"100", false, 1000}, {"-10", false, -100},
    };
    for (const auto &c : gains) {
        radio::TunerSettings s;
        std::string problem;
        ASSERT_TRUE(radio::ParseGain(c.text, &s, &problem)) << c.text << ": " << problem;
        EXPECT_EQ(s.autoGain, c.automatic) << c.text;
        EXPECT_EQ(s.gainTenthsDb, c.tenths) << c.text;
    }
    // The limits are -10 and 100 dB, both accepted above, so -10.1 and 100.1 are the first tenths
    // outside. Exponents are refused even where the value would fit, as with 1e2.
    for (const char *text : {"", "loud", "49,6", "4 9", "100.1", "-10.1", "1e2", "-", ".", "12345"}) {
        radio::TunerSettings s;
        std::string problem;
        EXPECT_FALSE(radio::ParseGain(text, &s, &problem)) << text;
        EXPECT_NE(problem.find("cannot use the gain"), std::string::npos) << problem;
    }
    const struct {
        const char *text;
        int ppm;
    } ppms[] = {{"0", 0}, {"57", 57}, {"-12", -12}, {"+3", 3}, {"1000", 1000}, {"-1000", -1000}};
    for (const auto &c : ppms) {
        // 99 is in none of the expected results, so a parser that returned true without writing
        // would be noticed.
        int ppm = 99;
        std::string problem;
        ASSERT_TRUE(radio::ParsePpm(c.text, &ppm, &problem)) << c.text << ": " << problem;
        EXPECT_EQ(ppm, c.ppm);
    }
    for (const char *text : {"", "1.5", "x", "1001", "-1001", "--1", "+"}) {
        int ppm = 99;
        std::string problem;
        EXPECT_FALSE(radio::ParsePpm(text, &ppm, &problem)) << text;
        // A refused text leaves the caller's value as it was.
        EXPECT_EQ(ppm, 99);
        EXPECT_NE(problem.find("cannot use the correction"), std::string::npos) << problem;
    }
}

} // namespace
