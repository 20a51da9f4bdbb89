// A local rtl_tcp server for tests, on 127.0.0.1 at a port of the system's
// choice, serving on a thread of its own: it greets a client as rtl_tcp does
// ("RTL0", tuner type, gain count), takes its 5-byte commands, and streams
// unsigned 8-bit IQ according to the tuned frequency: the bytes of the
// recording placed there, noise elsewhere. Every placed recording runs "on
// air" with the stream's clock (a client that tunes in joins it where it
// is), looping at its end. It also misbehaves on request: a wrong greeting,
// silence, a close at once, a stream that stops or drops after N bytes.
// The protocol is written out here on its own, apart from the client's code,
// so that a mistake on one side shows in the tests. Header-only; Winsock or
// POSIX sockets, as the build.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rtl_tcp_test {

using Bytes = std::vector<uint8_t>;

#if defined(_WIN32)
using Handle = SOCKET;
constexpr Handle kInvalidHandle = INVALID_SOCKET;
inline void CloseHandle(Handle h) { closesocket(h); }
inline void StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
constexpr int kSendFlags = 0;
#else
using Handle = int;
constexpr Handle kInvalidHandle = -1;
inline void CloseHandle(Handle h) { close(h); }
inline void StartSockets() {}
constexpr int kSendFlags = MSG_NOSIGNAL; // a client that goes away must not kill the test
#endif

// Bytes per second of u8 IQ at 2.048 MS/s.
constexpr uint64_t kRealTimeBytesPerSecond = 2048000 * 2;

enum class Behaviour {
    kServe,         // greeting, then IQ (see stopAfterBytes)
    kWrongGreeting, // 12 bytes that are not an rtl_tcp greeting, then silence
    kSilent,        // accepts and never sends a byte
    kCloseAtOnce,   // accepts and closes
};

struct ServerOptions {
    Behaviour behaviour = Behaviour::kServe;
    bool realTime = false;              // paced at 4,096,000 bytes/s; otherwise as fast as the client reads
    uint64_t stopAfterBytes = ~0ull;    // IQ bytes sent on a connection before the stream stops
    bool closeWhenStopped = true;       // at stopAfterBytes: close (a drop), or keep the connection open and silent
    uint32_t tunerType = 5;             // R820T
    uint32_t gainCount = 29;
    uint8_t noiseRms = 8;               // counts around 127.5 where nothing is placed
    int sendBuffer = 65536;             // SO_SNDBUF: bounds what is in flight when the client retunes
};

// A command as the server received it.
struct ReceivedCommand {
    uint8_t command;
    uint32_t value;
};

class RtlTcpServer {
public:
    explicit RtlTcpServer(ServerOptions options = {}) : options_(options) {
        StartSockets();
        MakeNoise();
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = 0;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t length = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { AcceptLoop(); });
    }
    ~RtlTcpServer() {
        stop_ = true;
        thread_.join();
        CloseHandle(listener_);
    }
    RtlTcpServer(const RtlTcpServer &) = delete;
    RtlTcpServer &operator=(const RtlTcpServer &) = delete;

    // Puts a u8 IQ recording on air at the frequency (an odd last byte is
    // dropped). May be called while clients are served.
    void Place(uint32_t hz, Bytes iq) {
        if (iq.size() % 2 != 0) iq.pop_back();
        if (iq.empty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        onAir_[hz] = std::make_shared<const Bytes>(std::move(iq));
    }

    uint16_t Port() const { return port_; }
    std::string Address() const { return "rtl_tcp://127.0.0.1:" + std::to_string(port_); }

    // Every command received, over all connections, in order.
    std::vector<ReceivedCommand> Commands() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // The frequency last tuned to (0 before any).
    uint32_t Frequency() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return frequency_;
    }
    int Connections() const { return connections_; }
    // IQ bytes sent on all connections.
    uint64_t BytesSent() const { return bytesSent_; }

private:
    // Noise: a sum of four uniform values (close enough to Gaussian) from a
    // fixed seed, one block served over and over.
    void MakeNoise() {
        noise_.resize(1 << 20);
        uint32_t state = 0x9e3779b9u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        // Four uniforms on [-0.5, 0.5) summed have a variance of 1/3.
        const double scale = options_.noiseRms * 1.7320508;
        for (uint8_t &b : noise_) {
            double sum = 0;
            for (int i = 0; i < 4; ++i) sum += (next() >> 8) / 16777216.0 - 0.5;
            const double v = 127.5 + sum * scale;
            b = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
        }
    }

    // Waits up to 20 ms for the handle; false at stop or on an error.
    bool Wait(Handle h, bool *readable, bool *writable, bool wantWrite) {
        fd_set reads, writes;
        FD_ZERO(&reads);
        FD_ZERO(&writes);
        FD_SET(h, &reads);
        if (wantWrite) FD_SET(h, &writes);
        timeval tv{0, 20000};
        const int n = select(static_cast<int>(h) + 1, &reads, wantWrite ? &writes : nullptr, nullptr, &tv);
        if (n < 0) return false;
        *readable = n > 0 && FD_ISSET(h, &reads);
        *writable = n > 0 && wantWrite && FD_ISSET(h, &writes);
        return !stop_;
    }

    void AcceptLoop() {
        while (!stop_) {
            bool readable = false, writable = false;
            if (!Wait(listener_, &readable, &writable, false)) return;
            if (!readable) continue;
            const Handle client = accept(listener_, nullptr, nullptr);
            if (client == kInvalidHandle) continue;
            ++connections_;
            const int sendBuffer = options_.sendBuffer;
            setsockopt(client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&sendBuffer), sizeof sendBuffer);
            Serve(client);
            CloseHandle(client);
        }
    }

    // Sends all of the bytes (a greeting); false when the client went.
    bool SendAll(Handle client, const uint8_t *bytes, size_t size) {
        while (size > 0) {
            bool readable = false, writable = false;
            if (!Wait(client, &readable, &writable, true)) return false;
            if (!writable) continue;
            const auto n = send(client, reinterpret_cast<const char *>(bytes), static_cast<int>(size), kSendFlags);
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Reads what the client sent; false when it closed or failed.
    bool TakeCommands(Handle client) {
        uint8_t buffer[512];
        const auto n = recv(client, reinterpret_cast<char *>(buffer), sizeof buffer, 0);
        if (n <= 0) return false;
        pending_.insert(pending_.end(), buffer, buffer + n);
        size_t at = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        for (; at + 5 <= pending_.size(); at += 5) {
            const uint8_t *c = pending_.data() + at;
            const ReceivedCommand command{c[0], uint32_t{c[1]} << 24 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 8 | c[4]};
            commands_.push_back(command);
            if (command.command == 0x01) frequency_ = command.value;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(at));
        return true;
    }

    // Fills the chunk with what is on air at the tuned frequency from the
    // stream position on.
    void FillChunk(uint64_t position, uint8_t *chunk, size_t size) {
        std::shared_ptr<const Bytes> source;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = onAir_.find(frequency_);
            if (found != onAir_.end()) source = found->second;
        }
        const Bytes &from = source ? *source : noise_;
        for (size_t done = 0; done < size;) {
            const size_t at = static_cast<size_t>((position + done) % from.size());
            const size_t n = std::min(size - done, from.size() - at);
            std::memcpy(chunk + done, from.data() + at, n);
            done += n;
        }
    }

    void Serve(Handle client) {
        pending_.clear();
        const auto holdSilently = [&] {
            bool readable = false, writable = false;
            while (Wait(client, &readable, &writable, false))
                if (readable && !TakeCommands(client)) return;
        };
        switch (options_.behaviour) {
        case Behaviour::kCloseAtOnce: return;
        case Behaviour::kSilent: holdSilently(); return;
        case Behaviour::kWrongGreeting: {
            static const char kNotRtlTcp[] = "HTTP/1.0 200";
            if (SendAll(client, reinterpret_cast<const uint8_t *>(kNotRtlTcp), 12)) holdSilently();
            return;
        }
        case Behaviour::kServe: break;
        }
        const uint8_t greeting[12] = {'R',
                                      'T',
                                      'L',
                                      '0',
                                      static_cast<uint8_t>(options_.tunerType >> 24),
                                      static_cast<uint8_t>(options_.tunerType >> 16),
                                      static_cast<uint8_t>(options_.tunerType >> 8),
                                      static_cast<uint8_t>(options_.tunerType),
                                      static_cast<uint8_t>(options_.gainCount >> 24),
                                      static_cast<uint8_t>(options_.gainCount >> 16),
                                      static_cast<uint8_t>(options_.gainCount >> 8),
                                      static_cast<uint8_t>(options_.gainCount)};
        if (!SendAll(client, greeting, sizeof greeting)) return;

        constexpr size_t kChunk = 16384; // 4 ms of samples
        uint8_t chunk[kChunk];
        size_t chunkSize = 0, chunkSent = 0;
        uint64_t position = 0; // IQ bytes sent on this connection
        const auto start = std::chrono::steady_clock::now();
        while (true) {
            if (position >= options_.stopAfterBytes && chunkSent == chunkSize) {
                if (!options_.closeWhenStopped) holdSilently();
                return;
            }
            bool due = true;
            if (options_.realTime) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
                due = position + kChunk <= static_cast<uint64_t>(elapsed) * kRealTimeBytesPerSecond / 1000000;
            }
            bool readable = false, writable = false;
            if (!Wait(client, &readable, &writable, due || chunkSent < chunkSize)) return;
            if (readable && !TakeCommands(client)) return;
            if (!writable) continue;
            if (chunkSent == chunkSize) {
                chunkSize = static_cast<size_t>(std::min<uint64_t>(kChunk, options_.stopAfterBytes - position));
                FillChunk(position, chunk, chunkSize);
                chunkSent = 0;
            }
            const auto n = send(client, reinterpret_cast<const char *>(chunk + chunkSent),
                                static_cast<int>(chunkSize - chunkSent), kSendFlags);
            if (n <= 0) return;
            chunkSent += static_cast<size_t>(n);
            position += static_cast<uint64_t>(n);
            bytesSent_ += static_cast<uint64_t>(n);
        }
    }

    ServerOptions options_;
    Handle listener_ = kInvalidHandle;
    uint16_t port_ = 0;
    Bytes noise_;
    Bytes pending_; // command bytes not yet whole
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<const Bytes>> onAir_;
    std::vector<ReceivedCommand> commands_;
    uint32_t frequency_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<uint64_t> bytesSent_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace rtl_tcp_test
