// The TCP client connection of the radio sources, on Winsock or POSIX sockets.
#include "radio/tcp_client.h"

#include <chrono>
#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace radio {
namespace {

#if defined(_WIN32)
using Handle = SOCKET;
constexpr Handle kInvalid = INVALID_SOCKET;
constexpr int kSendFlags = 0;

// Winsock starts once for the process and stays up to its end.
bool StartSockets(std::string *problem) {
    // Threads that connect first at the same moment wait here until one of them has run
    // WSAStartup. The result is static, so a failed start is reported again on each later call
    // instead of being retried.
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) *problem = "the network cannot be used (Winsock did not start)";
    return result == 0;
}

// Read this straight after the call that failed, since a later socket call may overwrite the code.
int LastError() { return WSAGetLastError(); }

std::string ErrorText(int error) {
    switch (error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "no answer in time";
    case WSAEHOSTUNREACH: return "host unreachable";
    case WSAENETUNREACH: return "network unreachable";
    case WSAECONNRESET: return "connection reset by the server";
    case WSAECONNABORTED: return "connection aborted";
    default: return "socket error " + std::to_string(error);
    }
}

void CloseSocket(Handle h) { closesocket(h); }

bool SetNonBlocking(Handle h, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(h, FIONBIO, &mode) == 0;
}

// A non-blocking connect normally fails with one of these while the handshake goes on; Connect
// then waits for the outcome instead of giving up on the address.
bool ConnectInProgress(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool Interrupted(int error) { return error == WSAEINTR; }
#else
using Handle = int;
constexpr Handle kInvalid = -1;
constexpr int kSendFlags = MSG_NOSIGNAL; // a server that goes away must not end the process

bool StartSockets(std::string *) { return true; }

int LastError() { return errno; }

std::string ErrorText(int error) {
    switch (error) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "no answer in time";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case ECONNRESET: return "connection reset by the server";
    case EPIPE: return "the server closed the connection";
    default: return std::strerror(error);
    }
}

void CloseSocket(Handle h) { close(h); }

bool SetNonBlocking(Handle h, bool on) {
    // The present flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    const int flags = fcntl(h, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(h, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// EINTR counts as in progress: an interrupted connect carries on in the background, so it is
// waited for and not called again.
bool ConnectInProgress(int error) { return error == EINPROGRESS || error == EINTR; }
bool Interrupted(int error) { return error == EINTR; }
#endif

Handle H(uintptr_t handle) { return static_cast<Handle>(handle); }

// 1 ready, 0 timed out, -1 failed. A failed connect shows as writable with
// SO_ERROR set (POSIX) or in the exception set (Winsock).
int WaitFor(Handle h, bool write, uint32_t timeoutMs) {
#if defined(_WIN32)
    // select overwrites both sets and they are built anew for each call. The timeout is split into
    // seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(h, &ready);
    FD_SET(h, &failed);
    timeval tv;
    tv.tv_sec = static_cast<long>(timeoutMs / 1000);
    tv.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &tv);
    if (n == SOCKET_ERROR) return -1;
    return n > 0 ? 1 : 0;
#else
    pollfd fd{};
    fd.fd = h;
    fd.events = write ? POLLOUT : POLLIN;
    int n;
    do {
        n = poll(&fd, 1, static_cast<int>(timeoutMs));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    // poll also reports errors and hang-ups that were not asked for, so 1 means only that the next
    // call on the socket will not block; that call shows what happened.
    return n > 0 ? 1 : 0;
#endif
}

// Clamped at 0 because the result is unsigned: 5 ms past the deadline would otherwise wrap to a
// wait of about 49 days. Fractions are cut off, so 0.9 ms left already counts as expired.
uint32_t MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// A colon in the host marks an IPv6 address, which needs brackets to keep the port apart: "::1"
// and 1234 give "[::1]:1234".
std::string HostPort(const std::string &host, uint16_t port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace

TcpClient::~TcpClient() { Close(); }

bool TcpClient::IsOpen() const { return handle_ != kNone; }

void TcpClient::Close() {
    // Closing twice does nothing, so the destructor and Connect can call this without checking.
    if (handle_ == kNone) return;
    CloseSocket(H(handle_));
    handle_ = kNone;
}

void TcpClient::Shutdown() {
    // Loaded once, so the value tested is the value used even if another thread stores kNone in
    // between.
    const uintptr_t handle = handle_;
    if (handle == kNone) return;
#if defined(_WIN32)
    shutdown(H(handle), SD_BOTH);
#else
    shutdown(H(handle), SHUT_RDWR);
#endif
}

bool TcpClient::Connect(const std::string &host, uint16_t port, uint32_t timeoutMs, int receiveBuffer,
                        std::string *problem) {
    // Drops an earlier connection, which the new handle would otherwise overwrite and leak. It
    // also makes the loop condition below true at the start; after a failed Connect the object is
    // therefore closed.
    Close();
    if (!StartSockets(problem)) return false;
    // One deadline covers all addresses, and the time spent on the name lookup counts against it.
    // With 3000 ms, an address that fails after 2000 ms leaves 1000 ms for the next.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are accepted; fixing the socket type keeps the same address
    // from being listed once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        *problem = "cannot connect to " + HostPort(host, port) + ": unknown host";
        return false;
    }
    std::string lastProblem = "no address to connect to";
    for (addrinfo *a = found; a != nullptr && handle_ == kNone; a = a->ai_next) {
        const Handle h = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        // One address failing here, for instance because its family is not supported, does not end
        // the attempt. Only the last problem is kept for the message.
        if (h == kInvalid) {
            lastProblem = ErrorText(LastError());
            continue;
        }
        // Set before connecting: it fixes the window (no growth to megabytes).
        if (receiveBuffer > 0)
            setsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receiveBuffer), sizeof receiveBuffer);
        bool connected = false;
        if (!SetNonBlocking(h, true)) {
            lastProblem = ErrorText(LastError());
        } else if (connect(h, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            connected = true;
        } else if (!ConnectInProgress(LastError())) {
            lastProblem = ErrorText(LastError());
        } else {
            const int ready = WaitFor(h, true, MillisecondsLeft(deadline));
            int error = 0;
            socklen_t length = sizeof error;
            // The timeout is tested before SO_ERROR counts: a connect still in progress has no
            // error set yet and would pass for a success.
            if (ready == 0)
                lastProblem = "no answer within " + std::to_string(timeoutMs) + " ms";
            else if (getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0)
                lastProblem = ErrorText(LastError());
            else if (error != 0)
                lastProblem = ErrorText(error);
            else if (ready < 0)
                lastProblem = ErrorText(LastError());
            else
                connected = true;
        }
        // The socket stays non-blocking: every read and write waits first, with a bound.
        if (connected) {
            // From here the object owns the socket and Close releases it; the loop ends because
            // handle_ is no longer kNone.
            handle_ = static_cast<uintptr_t>(h);
        } else {
            CloseSocket(h);
            // With the time used up, a further address would get a wait of 0 ms, so the rest are
            // skipped.
            if (MillisecondsLeft(deadline) == 0) break;
        }
    }
    freeaddrinfo(found);
    if (handle_ == kNone) {
        *problem = "cannot connect to " + HostPort(host, port) + ": " + lastProblem;
        return false;
    }
    return true;
}

bool TcpClient::SendAll(const uint8_t *bytes, size_t size, uint32_t timeoutMs, std::string *problem) {
    if (handle_ == kNone) {
        *problem = "the connection is closed";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // send may take only part of the bytes, so the pointer and the remaining size move on by what
    // it took. If this fails midway, the earlier bytes have already been handed over.
    while (size > 0) {
        const auto n = send(H(handle_), reinterpret_cast<const char *>(bytes), static_cast<int>(size), kSendFlags);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int error = LastError();
        if (Interrupted(error)) continue;
#if defined(_WIN32)
        const bool full = error == WSAEWOULDBLOCK;
#else
        const bool full = error == EAGAIN || error == EWOULDBLOCK;
#endif
        if (!full) {
            *problem = ErrorText(error);
            return false;
        }
        // The deadline matters only when the send buffer is full, and partial progress does not
        // extend it.
        const uint32_t left = MillisecondsLeft(deadline);
        if (left == 0 || WaitFor(H(handle_), true, left) <= 0) {
            *problem = "the server takes no commands (nothing sent within " + std::to_string(timeoutMs) + " ms)";
            return false;
        }
    }
    return true;
}

TcpClient::Wait TcpClient::WaitReadable(uint32_t timeoutMs) {
    if (handle_ == kNone) return Wait::kError;
    const int ready = WaitFor(H(handle_), false, timeoutMs);
    return ready > 0 ? Wait::kData : ready == 0 ? Wait::kTimeout : Wait::kError;
}

long TcpClient::Receive(uint8_t *buffer, size_t size, std::string *problem) {
    if (handle_ == kNone) {
        *problem = "the connection is closed";
        return -1;
    }
    // The cap keeps the cast to int in range. A request for 100000 bytes returns at most 65536, so
    // a caller wanting more has to call again.
    const int chunk = size > 65536 ? 65536 : static_cast<int>(size);
    for (;;) {
        const auto got = recv(H(handle_), reinterpret_cast<char *>(buffer), chunk, 0);
        if (got >= 0) return static_cast<long>(got);
        const int error = LastError();
        if (Interrupted(error)) continue;
#if defined(_WIN32)
        if (error == WSAEWOULDBLOCK) return -2;
#else
        // Nothing to read yet is not an error, so *problem stays untouched and the connection
        // remains usable.
        if (error == EAGAIN || error == EWOULDBLOCK) return -2;
#endif
        *problem = ErrorText(error);
        return -1;
    }
}

} // namespace radio
