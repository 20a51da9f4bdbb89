// A TCP client connection for the radio sources (rtl_tcp): connect with a
// timeout, send, wait for and receive bytes. Winsock in the Windows build,
// POSIX sockets elsewhere. Every failure is one line in *problem.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace radio {

class TcpClient {
public:
    enum class Wait { kData, kTimeout, kError };

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // Connects to HOST:PORT (a name, an IPv4 address or an IPv6 address
    // without brackets), trying each of its addresses until timeoutMs has
    // passed. receiveBuffer, when not 0, is the socket's receive buffer: a
    // small one bounds how much of the stream is in flight.
    bool Connect(const std::string &host, uint16_t port, uint32_t timeoutMs, int receiveBuffer, std::string *problem);

    // Sends all the bytes within timeoutMs.
    bool SendAll(const uint8_t *bytes, size_t size, uint32_t timeoutMs, std::string *problem);

    // Waits up to timeoutMs for something to read (data, the peer's close or
    // an error).
    Wait WaitReadable(uint32_t timeoutMs);

    // Reads what is there, up to size bytes, without blocking: the count, 0
    // when the peer closed the connection, -1 on an error (*problem says
    // which), -2 when nothing is there yet.
    long Receive(uint8_t *buffer, size_t size, std::string *problem);

    bool IsOpen() const;
    void Close();
    // Ends the connection for both directions without closing the handle:
    // a wait or read in another thread returns at once (as at the peer's
    // close). Safe to call from another thread.
    void Shutdown();

private:
    // A SOCKET on Windows, a file descriptor elsewhere; kNone when closed.
    static constexpr uintptr_t kNone = ~uintptr_t{0};
    std::atomic<uintptr_t> handle_{kNone}; // read by Shutdown from another thread
};

} // namespace radio
