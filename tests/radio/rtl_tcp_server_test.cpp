// The local rtl_tcp test server, seen through a minimal client of the test's
// own: its greeting, the commands it records, the IQ it serves at each
// frequency (the placed recording, in step with the stream, or noise), its
// real-time pace, and each way it misbehaves on request.
#include "support/rtl_tcp_server.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using rtl_tcp_test::Behaviour;
using rtl_tcp_test::Bytes;
using rtl_tcp_test::RtlTcpServer;
using rtl_tcp_test::ServerOptions;
using Clock = std::chrono::steady_clock;

Bytes RandomBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Connects, reads and sends with a bound on every wait.
class MiniClient {
public:
    explicit MiniClient(uint16_t port) {
        rtl_tcp_test::StartSockets();
        handle_ = socket(AF_INET, SOCK_STREAM, 0);
        const int receiveBuffer = 131072; // a bounded queue, as the source keeps
        setsockopt(handle_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receiveBuffer), sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(handle_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~MiniClient() { rtl_tcp_test::CloseHandle(handle_); }
    bool Connected() const { return connected_; }
    bool Closed() const { return closed_; }

    // Reads up to size bytes, waiting at most waitMs for each piece; fewer
    // when the server closes (Closed()) or goes quiet.
    Bytes Read(size_t size, int waitMs = 10000) {
        Bytes out;
        uint8_t buffer[65536];
        while (out.size() < size && !closed_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(handle_, &set);
            timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
            if (select(static_cast<int>(handle_) + 1, &set, nullptr, nullptr, &tv) <= 0) break;
            const auto n = recv(handle_, reinterpret_cast<char *>(buffer),
                                static_cast<int>(std::min(sizeof buffer, size - out.size())), 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    void SendRaw(const Bytes &bytes) {
        send(handle_, reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    void Send(uint8_t command, uint32_t value) {
        const uint8_t bytes[5] = {command, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                  static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        send(handle_, reinterpret_cast<const char *>(bytes), 5, 0);
    }

private:
    rtl_tcp_test::Handle handle_;
    bool connected_ = false;
    bool closed_ = false;
};

// Follows the IQ stream (byte i of it is byte i of everything after the
// greeting), reading until the last `run` bytes all equal the recording at
// their stream position; false when the server stops first or `limit` bytes
// pass without it.
bool ReadUntilOnAir(MiniClient &client, uint64_t *streamAt, const Bytes &recording, size_t run, size_t limit) {
    size_t matching = 0;
    for (size_t read = 0; read < limit && matching < run;) {
        const Bytes got = client.Read(65536);
        if (got.empty()) return false;
        for (uint8_t b : got) matching = b == recording[(*streamAt)++ % recording.size()] ? matching + 1 : 0;
        read += got.size();
    }
    return matching >= run;
}

constexpr uint32_t k12C = 227360000;
constexpr uint32_t k11D = 222064000;

TEST(RtlTcpServer, GreetsAsRtlTcp) {
    ServerOptions options;
    options.tunerType = 5;
    options.gainCount = 29;
    RtlTcpServer server(options);
    MiniClient client(server.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Read(12), (Bytes{'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29}));
    EXPECT_EQ(server.Address(), "rtl_tcp://127.0.0.1:" + std::to_string(server.Port()));
}

TEST(RtlTcpServer, ServesWhatIsOnAirAtTheTunedFrequency) {
    RtlTcpServer server;
    // Lengths that are no multiple of the server's chunks, so the loop's wrap is crossed mid-chunk.
    const Bytes at12C = RandomBytes(100002, 1), at11D = RandomBytes(77778, 2);
    server.Place(k12C, at12C);
    server.Place(k11D, at11D);
    MiniClient client(server.Port());
    ASSERT_EQ(client.Read(12).size(), 12u);
    uint64_t streamAt = 0;

    client.Send(0x02, 2048000);
    client.Send(0x01, k12C);
    // Two loops of the recording in step with the stream: its wrap is seamless.
    ASSERT_TRUE(ReadUntilOnAir(client, &streamAt, at12C, 2 * at12C.size(), 8 << 20));
    client.Send(0x01, k11D);
    ASSERT_TRUE(ReadUntilOnAir(client, &streamAt, at11D, 2 * at11D.size(), 8 << 20));

    // Nothing placed at 12D: noise around 127.5 with the RMS asked for, unlike either recording.
    client.Send(0x01, 229072000);
    Bytes tail = client.Read(2 << 20);
    ASSERT_EQ(tail.size(), size_t{2 << 20});
    streamAt += tail.size() - 262144;
    tail.erase(tail.begin(), tail.end() - 262144);
    double sum = 0, squares = 0;
    size_t like12C = 0, like11D = 0;
    for (size_t i = 0; i < tail.size(); ++i, ++streamAt) {
        sum += tail[i];
        squares += (tail[i] - 127.5) * (tail[i] - 127.5);
        like12C += tail[i] == at12C[streamAt % at12C.size()];
        like11D += tail[i] == at11D[streamAt % at11D.size()];
    }
    EXPECT_NEAR(sum / tail.size(), 127.5, 0.5);
    EXPECT_NEAR(std::sqrt(squares / tail.size()), 8.0, 1.0);
    EXPECT_LT(like12C, tail.size() / 10);
    EXPECT_LT(like11D, tail.size() / 10);

    const auto commands = server.Commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].command, 0x02);
    EXPECT_EQ(commands[0].value, 2048000u);
    EXPECT_EQ(commands[1].command, 0x01);
    EXPECT_EQ(commands[1].value, k12C);
    EXPECT_EQ(commands[2].value, k11D);
    EXPECT_EQ(commands[3].value, 229072000u);
    EXPECT_EQ(server.Frequency(), 229072000u);
}

TEST(RtlTcpServer, CommandsSplitAcrossReadsAreWhole) {
    RtlTcpServer server;
    MiniClient client(server.Port());
    ASSERT_EQ(client.Read(12).size(), 12u);
    const Bytes first = {0x01, 0x0d, 0x8d};
    const Bytes rest = {0x3d, 0x00, 0x05, 0xff, 0xff, 0xff, 0xfe};
    client.SendRaw(first);
    client.Read(1 << 20); // more than is ever in flight: the server has read the piece by then
    client.SendRaw(rest);
    client.Read(1 << 20);
    const auto commands = server.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, 0x01);
    EXPECT_EQ(commands[0].value, k12C);
    EXPECT_EQ(commands[1].command, 0x05);
    EXPECT_EQ(commands[1].value, 0xfffffffeu);
    EXPECT_EQ(server.Frequency(), k12C);
}

TEST(RtlTcpServer, RealTimePaceNeverRunsAhead) {
    ServerOptions options;
    options.realTime = true;
    RtlTcpServer server(options);
    const auto start = Clock::now(); // before the connection: the server's clock starts later
    MiniClient client(server.Port());
    ASSERT_EQ(client.Read(12).size(), 12u);
    size_t received = 0;
    while (Clock::now() - start < std::chrono::milliseconds(300)) received += client.Read(16384, 100).size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(received, 0u);
    EXPECT_LE(static_cast<double>(received), seconds * rtl_tcp_test::kRealTimeBytesPerSecond + 16384);
}

TEST(RtlTcpServer, MisbehavesOnRequest) {
    {
        ServerOptions options;
        options.behaviour = Behaviour::kWrongGreeting;
        RtlTcpServer server(options);
        MiniClient client(server.Port());
        const Bytes first = client.Read(64, 300);
        ASSERT_EQ(first.size(), 12u);
        EXPECT_NE(Bytes(first.begin(), first.begin() + 4), (Bytes{'R', 'T', 'L', '0'}));
        EXPECT_FALSE(client.Closed());
    }
    {
        ServerOptions options;
        options.behaviour = Behaviour::kSilent;
        RtlTcpServer server(options);
        MiniClient client(server.Port());
        EXPECT_TRUE(client.Read(12, 300).empty());
        EXPECT_FALSE(client.Closed());
    }
    {
        ServerOptions options;
        options.behaviour = Behaviour::kCloseAtOnce;
        RtlTcpServer server(options);
        MiniClient client(server.Port());
        EXPECT_TRUE(client.Read(12).empty());
        EXPECT_TRUE(client.Closed());
    }
}

TEST(RtlTcpServer, StreamStopsAfterTheBytesAsked) {
    for (const bool close : {true, false}) {
        ServerOptions options;
        options.stopAfterBytes = 50001; // mid-chunk
        options.closeWhenStopped = close;
        RtlTcpServer server(options);
        MiniClient client(server.Port());
        const Bytes got = client.Read(1 << 20, close ? 10000 : 300);
        EXPECT_EQ(got.size(), 12u + 50001u) << close;
        EXPECT_EQ(client.Closed(), close);
        EXPECT_EQ(server.BytesSent(), 50001u);
    }
}

TEST(RtlTcpServer, TakesOneClientAfterAnother) {
    RtlTcpServer server;
    for (int i = 0; i < 3; ++i) {
        MiniClient client(server.Port());
        EXPECT_EQ(client.Read(12).size(), 12u);
    }
    MiniClient last(server.Port());
    last.Read(12);
    EXPECT_EQ(server.Connections(), 4);
}

} // namespace
