// The socket layer against a local TCP peer on 127.0.0.1: a read never
// blocks (nothing there is told apart from the peer's close), Shutdown from
// another thread ends a wait at once, and a send to a peer that reads
// nothing gives up within its bound instead of blocking.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net_test_support.h"
#include "transport/net_socket.h"

namespace {

using net_test::Handle;

// A listening socket on the loopback address, and the one connection it
// accepts.
class LocalPeer {
public:
    LocalPeer() {
        net_test::StartSockets();
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = net_test::Loopback(0);
        bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener_, 1);
        port_ = net_test::PortOf(listener_);
    }
    ~LocalPeer() {
        if (accepted_ != net_test::kInvalid) net_test::CloseSocket(accepted_);
        net_test::CloseSocket(listener_);
    }
    LocalPeer(const LocalPeer &) = delete;
    LocalPeer &operator=(const LocalPeer &) = delete;

    uint16_t Port() const { return port_; }
    // After the client connected: the backlog holds the connection.
    bool Accept() {
        accepted_ = accept(listener_, nullptr, nullptr);
        return accepted_ != net_test::kInvalid;
    }
    void Send(const std::string &text) {
        send(accepted_, text.data(), static_cast<int>(text.size()), net_test::kNoSignal);
    }
    void Close() {
        net_test::CloseSocket(accepted_);
        accepted_ = net_test::kInvalid;
    }

private:
    Handle listener_ = net_test::kInvalid;
    Handle accepted_ = net_test::kInvalid;
    uint16_t port_ = 0;
};

// Connects a client to the peer, which accepts it.
void Connect(LocalPeer &peer, NetSocket *client) {
    std::string problem;
    ASSERT_TRUE(client->ConnectTcp("127.0.0.1", peer.Port(), 5000, &problem, 65536)) << problem;
    ASSERT_TRUE(peer.Accept());
}

TEST(NetSocket, AReadNeverBlocksAndTellsNothingYetFromTheClose) {
    LocalPeer peer;
    NetSocket client;
    Connect(peer, &client);
    uint8_t buffer[16];
    std::string problem;
    EXPECT_EQ(client.Receive(buffer, sizeof buffer, &problem), NetSocket::kNothingYet) << problem;

    peer.Send("abc");
    ASSERT_EQ(client.WaitReadable(10000), NetSocket::Wait::kData);
    long got = NetSocket::kNothingYet;
    while (got == NetSocket::kNothingYet) got = client.Receive(buffer, sizeof buffer, &problem);
    ASSERT_EQ(got, 3) << problem;
    EXPECT_EQ(std::string(buffer, buffer + 3), "abc");

    peer.Close();
    ASSERT_EQ(client.WaitReadable(10000), NetSocket::Wait::kData);
    EXPECT_EQ(client.Receive(buffer, sizeof buffer, &problem), 0) << problem;
}

TEST(NetSocket, ShutdownFromAnotherThreadEndsAWaitOnASilentPeer) {
    LocalPeer peer;
    NetSocket client;
    Connect(peer, &client);
    NetSocket::Wait wait = NetSocket::Wait::kTimeout;
    long got = -1;
    std::thread reader([&] {
        // The peer never sends: only the shutdown can end this wait early.
        wait = client.WaitReadable(60000);
        uint8_t buffer[16];
        std::string problem;
        got = client.Receive(buffer, sizeof buffer, &problem);
    });
    client.Shutdown();
    reader.join();
    EXPECT_EQ(wait, NetSocket::Wait::kData);
    EXPECT_EQ(got, 0); // as at the peer's close
    EXPECT_TRUE(client.IsOpen()); // the handle stays until Close
}

TEST(NetSocket, SendAllToAPeerThatReadsNothingGivesUpWithOneLine) {
    LocalPeer peer;
    NetSocket client;
    Connect(peer, &client);
    // Far more than the socket buffers of both ends hold.
    const std::vector<uint8_t> bytes(32u << 20, 0x5A);
    std::string problem;
    EXPECT_FALSE(client.SendAll(bytes.data(), bytes.size(), 300, &problem));
    EXPECT_EQ(problem, "the server takes no commands (nothing sent within 300 ms)");

    client.Close();
    EXPECT_FALSE(client.SendAll(bytes.data(), 1, 300, &problem));
    EXPECT_EQ(problem, "the socket is closed");
}

} // namespace
