// Local peers for the tests of the network sources, on 127.0.0.1: a TCP
// server thread that sends bytes to its first client, and a UDP sender of
// datagrams. Winsock or POSIX sockets, as the build.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

inline sockaddr_in6 Loopback6(uint16_t port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    return a;
}

inline uint16_t PortOf(Handle h) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    getsockname(h, reinterpret_cast<sockaddr *>(&a), &length);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
}

// Whether this machine has the IPv6 loopback address ::1 to listen on.
inline bool HaveIpv6Loopback() {
    StartSockets();
    const Handle h = socket(AF_INET6, SOCK_STREAM, 0);
    if (h == kInvalid) return false;
    sockaddr_in6 a = Loopback6(0);
    const bool bound = bind(h, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    CloseSocket(h);
    return bound;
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

// Whether a datagram sent to the IPv4 multicast group on the loopback
// interface comes back to a socket that joined the group there (within a
// second or two): not every machine or sandbox allows joining.
inline bool MulticastLoopbackWorks(const char *group) {
    StartSockets();
    const Handle r = socket(AF_INET, SOCK_DGRAM, 0);
    const Handle s = socket(AF_INET, SOCK_DGRAM, 0);
    bool works = false;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq request{};
    inet_pton(AF_INET, group, &request.imr_multiaddr);
    request.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    if (r != kInvalid && s != kInvalid && bind(r, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0 &&
        setsockopt(r, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&request), sizeof request) == 0) {
        in_addr loopback{};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&loopback), sizeof loopback);
        sockaddr_in to = Loopback(PortOf(r));
        to.sin_addr = request.imr_multiaddr;
        for (int attempt = 0; attempt < 20 && !works; ++attempt) {
            sendto(s, "probe", 5, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            fd_set set;
            FD_ZERO(&set);
            FD_SET(r, &set);
            timeval tv{0, 100000};
            works = select(static_cast<int>(r) + 1, &set, nullptr, nullptr, &tv) > 0;
        }
    }
    if (r != kInvalid) CloseSocket(r);
    if (s != kInvalid) CloseSocket(s);
    return works;
}

// Listens on 127.0.0.1 (or ::1 with ipv6; a port of the system's choice);
// the thread accepts one client, sends it the bytes (unless the client
// leaves first), then keeps the connection open for holdMs before closing it.
class TcpServer {
public:
    explicit TcpServer(Bytes bytes, int holdMs = 0, bool ipv6 = false)
        : bytes_(std::move(bytes)), holdMs_(holdMs), ipv6_(ipv6) {
        StartSockets();
        listener_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (ipv6) {
            sockaddr_in6 a = Loopback6(0);
            bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        } else {
            sockaddr_in a = Loopback(0);
            bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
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
    std::string Address() const { return (ipv6_ ? "tcp://[::1]:" : "tcp://127.0.0.1:") + std::to_string(port_); }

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
    bool ipv6_;
    Handle listener_ = kInvalid;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends the datagrams to 127.0.0.1:port from a thread, after startMs (so
// that the receiver listens by then), pausing a moment now and then so that
// the receiver's buffer never overflows; with repeat, over and over until
// the sender goes (for a receiver in another process, that starts at a
// moment of its own). to may name another numeric address instead: ::1,
// or an IPv4 multicast group, sent to on the loopback interface only.
class UdpSender {
public:
    UdpSender(std::vector<Bytes> datagrams, uint16_t port, int startMs = 300, bool repeat = false,
              std::string to = "127.0.0.1")
        : datagrams_(std::move(datagrams)), port_(port), startMs_(startMs), repeat_(repeat), to_(std::move(to)) {
        StartSockets();
        thread_ = std::thread([this] { Send(); });
    }
    ~UdpSender() {
        stop_ = true;
        thread_.join();
    }
private:
    void Send() {
        sockaddr_storage to{};
        socklen_t toSize = 0;
        if (to_.find(':') != std::string::npos) {
            sockaddr_in6 a = Loopback6(port_);
            inet_pton(AF_INET6, to_.c_str(), &a.sin6_addr);
            std::memcpy(&to, &a, sizeof a);
            toSize = sizeof a;
        } else {
            sockaddr_in a = Loopback(port_);
            inet_pton(AF_INET, to_.c_str(), &a.sin_addr);
            std::memcpy(&to, &a, sizeof a);
            toSize = sizeof a;
        }
        const Handle h = socket(to.ss_family, SOCK_DGRAM, 0);
        if (to.ss_family == AF_INET) {
            // A multicast group is sent to on the loopback interface, looped back to this machine.
            in_addr loopback{};
            loopback.s_addr = htonl(INADDR_LOOPBACK);
            setsockopt(h, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&loopback), sizeof loopback);
            const int yes = 1;
            setsockopt(h, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char *>(&yes), sizeof yes);
        }
        for (int waited = 0; waited < startMs_ && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        size_t count = 0;
        do {
            for (const Bytes &d : datagrams_) {
                if (stop_) break;
                sendto(h, reinterpret_cast<const char *>(d.data()), static_cast<int>(d.size()), 0,
                       reinterpret_cast<const sockaddr *>(&to), toSize);
                if (++count % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } while (repeat_ && !stop_);
        CloseSocket(h);
    }

    std::vector<Bytes> datagrams_;
    uint16_t port_;
    int startMs_;
    bool repeat_;
    std::string to_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace net_test
