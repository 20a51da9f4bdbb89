// Local peers for the tests of the network sources, on 127.0.0.1: a TCP
// server thread that sends bytes to its first client, and a UDP sender of
// datagrams. Winsock or POSIX sockets, as the build.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace net_test {

using Bytes = std::vector<uint8_t>;

#if defined(_WIN32)
using Handle = SOCKET;
constexpr Handle kInvalid = INVALID_SOCKET;
inline void CloseSocket(Handle h) { closesocket(h); }
inline void StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
constexpr int kNoSignal = 0;
#else
using Handle = int;
constexpr Handle kInvalid = -1;
inline void CloseSocket(Handle h) { close(h); }
inline void StartSockets() {}
constexpr int kNoSignal = MSG_NOSIGNAL; // a client that goes away must not kill the test
#endif

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline uint16_t PortOf(Handle h) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(h, reinterpret_cast<sockaddr *>(&a), &length);
    return ntohs(a.sin_port);
}

// A stream of AF packets back to back (basic.edi) cut into its packets by
// their LEN, as an EDI output sends them in datagrams.
inline std::vector<Bytes> AfPackets(const Bytes &stream) {
    std::vector<Bytes> packets;
    for (size_t at = 0; at + 10 <= stream.size();) {
        const size_t len = size_t{stream[at + 2]} << 24 | size_t{stream[at + 3]} << 16 | size_t{stream[at + 4]} << 8 |
                           stream[at + 5];
        const size_t whole = 10 + len + 2;
        if (at + whole > stream.size()) break;
        packets.emplace_back(stream.begin() + static_cast<ptrdiff_t>(at),
                             stream.begin() + static_cast<ptrdiff_t>(at + whole));
        at += whole;
    }
    return packets;
}

// A UDP port free at the moment of asking.
inline uint16_t FreeUdpPort() {
    StartSockets();
    const Handle h = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    bind(h, reinterpret_cast<sockaddr *>(&a), sizeof a);
    const uint16_t port = PortOf(h);
    CloseSocket(h);
    return port;
}

// Listens on 127.0.0.1 (a port of the system's choice); the thread accepts
// one client, sends it the bytes (unless the client leaves first), then
// keeps the connection open for holdMs before closing it.
class TcpServer {
public:
    explicit TcpServer(Bytes bytes, int holdMs = 0) : bytes_(std::move(bytes)), holdMs_(holdMs) {
        StartSockets();
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener_, 1);
        port_ = PortOf(listener_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TcpServer() {
        stop_ = true;
        thread_.join();
        CloseSocket(listener_);
    }
    uint16_t Port() const { return port_; }
    std::string Address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

private:
    // Waits for the handle to be ready, looking at stop_ now and then.
    bool Ready(Handle h, bool write) {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(h, &set);
            timeval tv{0, 20000};
            const int n = select(static_cast<int>(h) + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv);
            if (n > 0) return true;
            if (n < 0) return false;
        }
        return false;
    }
    void Serve() {
        if (!Ready(listener_, false)) return;
        const Handle client = accept(listener_, nullptr, nullptr);
        if (client == kInvalid) return;
        size_t sent = 0;
        while (sent < bytes_.size() && Ready(client, true)) {
            const size_t chunk = std::min<size_t>(bytes_.size() - sent, 16384);
            const auto n = send(client, reinterpret_cast<const char *>(bytes_.data() + sent), static_cast<int>(chunk),
                                kNoSignal);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs_);
        while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CloseSocket(client);
    }

    Bytes bytes_;
    int holdMs_;
    Handle listener_ = kInvalid;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends the datagrams to 127.0.0.1:port from a thread, after startMs (so
// that the receiver listens by then), pausing a moment now and then so that
// the receiver's buffer never overflows; with repeat, over and over until
// the sender goes (for a receiver in another process, that starts at a
// moment of its own).
class UdpSender {
public:
    UdpSender(std::vector<Bytes> datagrams, uint16_t port, int startMs = 300, bool repeat = false)
        : datagrams_(std::move(datagrams)), port_(port), startMs_(startMs), repeat_(repeat) {
        StartSockets();
        thread_ = std::thread([this] { Send(); });
    }
    ~UdpSender() {
        stop_ = true;
        thread_.join();
    }
private:
    void Send() {
        const Handle h = socket(AF_INET, SOCK_DGRAM, 0);
        for (int waited = 0; waited < startMs_ && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const sockaddr_in to = Loopback(port_);
        size_t count = 0;
        do {
            for (const Bytes &d : datagrams_) {
                if (stop_) break;
                sendto(h, reinterpret_cast<const char *>(d.data()), static_cast<int>(d.size()), 0,
                       reinterpret_cast<const sockaddr *>(&to), sizeof to);
                if (++count % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } while (repeat_ && !stop_);
        CloseSocket(h);
    }

    std::vector<Bytes> datagrams_;
    uint16_t port_;
    int startMs_;
    bool repeat_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace net_test
