// The socket layer of the network sources and the rtl_tcp client, on
// Winsock or POSIX sockets.
#include "transport/net_socket.h"

#include <chrono>
#include <cstring>

#include "transport/name_resolver.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
using Handle = SOCKET;
constexpr Handle kInvalid = INVALID_SOCKET;
constexpr int kSendFlags = 0;

// Winsock is started once for the process and left running to its end.
bool StartWinsock(std::string *problem) {
    static std::once_flag once;
    static int result = 0;
    // Threads that arrive during the first start wait in call_once until it is done, so all of
    // them read the same finished result. problem may be null for a caller that needs only the
    // answer.
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0 && problem != nullptr) *problem = "the network cannot be used (Winsock did not start)";
    return result == 0;
}

int LastError() { return WSAGetLastError(); }

std::string ErrorText(int error) {
    switch (error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "no answer in time";
    case WSAEHOSTUNREACH: return "host unreachable";
    case WSAENETUNREACH: return "network unreachable";
    case WSAEADDRINUSE: return "address already in use";
    case WSAEADDRNOTAVAIL: return "address not available here";
    case WSAEACCES: return "permission denied";
    case WSAECONNRESET: return "connection reset by the server";
    case WSAECONNABORTED: return "connection aborted";
    default: return "socket error " + std::to_string(error);
    }
}

void CloseHandle_(Handle h) { closesocket(h); }

bool SetNonBlocking(Handle h, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(h, FIONBIO, &mode) == 0;
}

// Winsock reports a non-blocking connect that is under way as WSAEWOULDBLOCK, where POSIX uses
// EINPROGRESS.
bool ConnectInProgress(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool Interrupted(int error) { return error == WSAEINTR; }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
void ShutdownBoth(Handle h) { shutdown(h, SD_BOTH); }
#else
using Handle = int;
constexpr Handle kInvalid = -1;
constexpr int kSendFlags = MSG_NOSIGNAL; // a server that goes away must not end the process

bool StartWinsock(std::string *) { return true; }

int LastError() { return errno; }

std::string ErrorText(int error) {
    switch (error) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "no answer in time";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case EADDRINUSE: return "address already in use";
    case EADDRNOTAVAIL: return "address not available here";
    case EACCES: return "permission denied";
    case ECONNRESET: return "connection reset by the server";
    case EPIPE: return "the server closed the connection";
    default: return std::strerror(error);
    }
}

void CloseHandle_(Handle h) { close(h); }

bool SetNonBlocking(Handle h, bool on) {
    const int flags = fcntl(h, F_GETFL, 0);
    if (flags < 0) return false;
    // The flags are read first and only O_NONBLOCK is changed, so the other status flags of the
    // descriptor keep their values.
    return fcntl(h, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// A connect interrupted by a signal goes on in the background under POSIX, so EINTR is waited out
// like EINPROGRESS rather than answered with a second connect.
bool ConnectInProgress(int error) { return error == EINPROGRESS || error == EINTR; }
bool Interrupted(int error) { return error == EINTR; }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
void ShutdownBoth(Handle h) { shutdown(h, SHUT_RDWR); }
#endif

// The class holds its handle as uintptr_t so that the header needs no socket headers; this turns
// it back into the platform's type.
Handle H(uintptr_t handle) { return static_cast<Handle>(handle); }

// Waits until the socket is readable (or, with write, writable); answers
// 1 ready, 0 timed out, -1 error. A failed connect shows as writable with
// SO_ERROR set (POSIX) or in the exception set (Winsock).
int WaitFor(Handle h, bool write, uint32_t timeoutMs) {
#if defined(_WIN32)
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(h, &ready);
    FD_SET(h, &failed);
    timeval tv;
    // timeval takes seconds and microseconds apart: 2500 ms becomes 2 s and 500000 us.
    tv.tv_sec = static_cast<long>(timeoutMs / 1000);
    tv.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    // Winsock ignores the first argument. The failed set is passed for reads and writes alike,
    // since a refused connect shows up only there; it too counts as ready, and the caller asks the
    // socket for the error.
    const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &tv);
    if (n == SOCKET_ERROR) return -1;
    return n > 0 ? 1 : 0;
#else
    pollfd fd{};
    fd.fd = h;
    fd.events = write ? POLLOUT : POLLIN;
    int n;
    do {
        // A signal is no failure of the socket, so the poll is made again. poll also reports
        // hang-ups and errors without being asked for them; these count as ready, and the caller's
        // next getsockopt or recv tells what happened.
        n = poll(&fd, 1, static_cast<int>(timeoutMs));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
#endif
}

std::string Bracketed(const std::string &host) {
    // A colon in the host can only mean an IPv6 address here, and without brackets its end would
    // run into the port: "::1" with port 80 is shown as [::1]:80.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// A numeric address or a name, resolved for the socket type before the
// deadline.
addrinfo *Resolve(const std::string &host, uint16_t port, int type, bool passive, std::string *problem,
                  std::chrono::steady_clock::time_point deadline, uint32_t timeoutMs) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted, and the callers walk the list until one works. They
    // own the list and free it with freeaddrinfo; on nullptr *problem has been set.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo *found = nullptr;
    // An empty host goes in as a null node, which getaddrinfo turns into the wildcard address when
    // AI_PASSIVE is set and into loopback otherwise.
    switch (ResolveBefore(host.empty() ? nullptr : host.c_str(), std::to_string(port), hints, &found, deadline)) {
    case ResolveOutcome::kFound: return found;
    case ResolveOutcome::kTimedOut:
        *problem = "cannot resolve '" + host + "': no answer from the name server within " + std::to_string(timeoutMs) +
                   " ms";
        return nullptr;
    case ResolveOutcome::kNoThread: *problem = "cannot resolve '" + host + "': no thread for the lookup"; return nullptr;
    default: *problem = "cannot resolve '" + host + "'"; return nullptr;
    }
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Never negative, and rounded down: less than a whole millisecond left counts as 0, which the
    // callers take as the deadline reached.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool ParsePort(const std::string &text, uint16_t *port) {
    // Five digits at most keep value at 99999 or below, so the sum cannot overflow before the
    // range check. "00080" gives 80, while "0" and "70000" are refused.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// "HOST:PORT", "[V6]:PORT" or ":PORT" (host empty).
bool SplitHostPort(const std::string &text, std::string *host, uint16_t *port) {
    std::string portText;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // In "[::1]:80" close is 4: the host is the 3 characters from 1, the port text starts at
        // 6. A missing bracket or no colon right after it is refused.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        *host = text.substr(1, close - 1);
        if (host->empty()) return false;
        portText = text.substr(close + 2);
    } else {
        // Splitting at the last colon leaves any earlier one in the host, where the check below
        // finds it: "::1:80" gives the host "::1" and is refused, while ":80" gives an empty host,
        // which the caller judges.
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        *host = text.substr(0, colon);
        if (host->find(':') != std::string::npos) return false; // IPv6 needs brackets
        portText = text.substr(colon + 1);
    }
    return ParsePort(portText, port);
}

// "GROUP" or "[V6GROUP]".
bool UnbracketHost(const std::string &text, std::string *host) {
    if (!text.empty() && text[0] == '[') {
        // Three characters are the least that leave something between the brackets, so "[]" is
        // refused.
        if (text.size() < 3 || text.back() != ']') return false;
        *host = text.substr(1, text.size() - 2);
        return true;
    }
    if (text.empty() || text.find(':') != std::string::npos) return false;
    *host = text;
    return true;
}

} // namespace

bool IsNetAddress(const char *path) {
    return path != nullptr && (std::strncmp(path, "tcp://", 6) == 0 || std::strncmp(path, "udp://", 6) == 0);
}

bool IsMulticastAddress(const std::string &host) {
    // Winsock's inet_pton needs the library started, and this can be the first network call of the
    // process.
    if (!StartWinsock(nullptr)) return false;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 28) == 0xE;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return v6.s6_addr[0] == 0xFF;
    return false;
}

bool ParseNetAddress(const std::string &text, NetAddress *address, std::string *problem) {
    // Filled in locally and copied out only at the end, so a malformed text leaves *address as it
    // was.
    NetAddress parsed;
    std::string rest;
    if (text.rfind("tcp://", 0) == 0) {
        parsed.kind = NetAddress::Kind::kTcp;
    } else if (text.rfind("udp://", 0) == 0) {
        parsed.kind = NetAddress::Kind::kUdp;
    } else {
        *problem = "not a tcp:// or udp:// address";
        return false;
    }
    // Both prefixes are 6 characters long, so one offset serves for either.
    rest = text.substr(6);
    if (parsed.kind == NetAddress::Kind::kTcp) {
        if (!SplitHostPort(rest, &parsed.host, &parsed.port) || parsed.host.empty()) {
            *problem = "expected tcp://HOST:PORT (PORT 1-65535)";
            return false;
        }
    } else {
        const size_t at = rest.find('@');
        if (at != std::string::npos) {
            if (!UnbracketHost(rest.substr(0, at), &parsed.group) || !IsMulticastAddress(parsed.group)) {
                *problem = "'" + rest.substr(0, at) + "' is not a multicast group address";
                return false;
            }
            rest = rest.substr(at + 1);
        }
        if (!SplitHostPort(rest, &parsed.host, &parsed.port)) {
            *problem = "expected udp://[GROUP@][ADDR]:PORT (PORT 1-65535)";
            return false;
        }
        if (parsed.group.empty() && IsMulticastAddress(parsed.host)) {
            parsed.group = parsed.host;
            parsed.host.clear();
        }
    }
    *address = parsed;
    return true;
}

NetSocket::~NetSocket() { Close(); }

bool NetSocket::IsOpen() const { return handle_ != kNone; }

void NetSocket::Close() {
    // Cleared even when nothing is open, so that a Shutdown of an earlier connection does not end
    // the waits of the next; ConnectTcp and BindUdp both start with Close.
    shutDown_ = false;
    if (handle_ == kNone) return;
    CloseHandle_(H(handle_));
    handle_ = kNone;
}

void NetSocket::Shutdown() {
    const uintptr_t handle = handle_;
    if (handle == kNone) return;
    // The flag is raised before the system call, so a wait in another thread that this call wakes
    // already finds it set. The handle stays open until Close.
    shutDown_ = true;
    ShutdownBoth(H(handle));
}

bool NetSocket::ConnectTcp(const std::string &host, uint16_t port, uint32_t timeoutMs, std::string *problem,
                           int receiveBuffer) {
    Close();
    if (!StartWinsock(problem)) return false;
    // One deadline covers the name lookup and all the connection attempts; each address gets what
    // the earlier steps have left, not a fresh timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo *found = Resolve(host, port, SOCK_STREAM, false, problem, deadline, timeoutMs);
    if (found == nullptr) return false;
    std::string lastProblem = "no address to connect to";
    for (addrinfo *a = found; a != nullptr; a = a->ai_next) {
        const Handle h = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        // The machine may lack this address's family, for instance IPv6, so the next address still
        // gets its try.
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
            const int ready = WaitFor(h, true, static_cast<uint32_t>(MillisecondsLeft(deadline)));
            // Writable only means that the attempt is over. SO_ERROR holds how it ended, 0 being
            // success, so a refused connection is told apart here.
            int error = 0;
            socklen_t length = sizeof error;
            if (ready == 0) {
                lastProblem = "no answer within " + std::to_string(timeoutMs) + " ms";
            } else if (ready < 0 ||
                       getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0) {
                lastProblem = ErrorText(LastError());
            } else if (error != 0) {
                lastProblem = ErrorText(error);
            } else {
                connected = true;
            }
        }
        // The socket stays non-blocking: every read and write waits first, with a bound.
        if (connected) {
            // Set only for a connected socket, so handle_ still being kNone after the loop means
            // that every address tried has failed.
            handle_ = static_cast<uintptr_t>(h);
            break;
        }
        CloseHandle_(h);
        // Tested after an attempt rather than before it, so the first address is tried even if the
        // lookup used up the time.
        if (MillisecondsLeft(deadline) == 0) break;
    }
    freeaddrinfo(found);
    if (handle_ == kNone) {
        *problem = "cannot connect to " + Bracketed(host) + ":" + std::to_string(port) + ": " + lastProblem;
        return false;
    }
    return true;
}

bool NetSocket::BindUdp(const NetAddress &address, uint32_t timeoutMs, std::string *problem) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Close();
    if (!StartWinsock(problem)) return false;
    // Joining a group: listen on any address of the group's family; the
    // host, when given, names the interface to join on (IPv4).
    const bool join = !address.group.empty();
    std::string bindHost = address.host;
    if (join) {
        in6_addr v6{};
        // The wildcard is chosen in the group's own family, because a socket of the other family
        // could not join it. Being numeric, it resolves without a lookup thread.
        bindHost = inet_pton(AF_INET6, address.group.c_str(), &v6) == 1 ? "::" : "0.0.0.0";
    }
    addrinfo *found = Resolve(bindHost, address.port, SOCK_DGRAM, true, problem, deadline, timeoutMs);
    if (found == nullptr) return false;
    std::string lastProblem = "no address to listen on";
    for (addrinfo *a = found; a != nullptr && handle_ == kNone; a = a->ai_next) {
        const Handle h = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (h == kInvalid) {
            lastProblem = ErrorText(LastError());
            continue;
        }
        if (join) {
            // Several listeners of one group on one machine are usual.
            const int yes = 1;
            // Takes effect only when set before bind.
            setsockopt(h, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof yes);
        }
        // Room for a burst of fragments while the reader is busy.
        const int buffer = 4 * 1024 * 1024;
        // The result is not looked at: a system that grants less still leaves a working socket.
        setsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&buffer), sizeof buffer);
        if (bind(h, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || !SetNonBlocking(h, true)) {
            lastProblem = ErrorText(LastError());
            CloseHandle_(h);
            continue;
        }
        bool joined = true;
        if (join && a->ai_family == AF_INET) {
            ip_mreq request{};
            inet_pton(AF_INET, address.group.c_str(), &request.imr_multiaddr);
            // INADDR_ANY leaves the choice of interface to the system; when a host is given,
            // inet_pton writes its address over this.
            request.imr_interface.s_addr = htonl(INADDR_ANY);
            if (!address.host.empty() && inet_pton(AF_INET, address.host.c_str(), &request.imr_interface) != 1) {
                lastProblem = "the interface address '" + address.host + "' is not an IPv4 address";
                joined = false;
            } else if (setsockopt(h, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&request),
                                  sizeof request) != 0) {
                lastProblem = "cannot join " + address.group + ": " + ErrorText(LastError());
                joined = false;
            }
        } else if (join && a->ai_family == AF_INET6) {
            ipv6_mreq request{};
            inet_pton(AF_INET6, address.group.c_str(), &request.ipv6mr_multiaddr);
            // Interface index 0 lets the system choose the interface.
            request.ipv6mr_interface = 0;
            if (setsockopt(h, IPPROTO_IPV6, IPV6_JOIN_GROUP, reinterpret_cast<const char *>(&request),
                           sizeof request) != 0) {
                lastProblem = "cannot join " + address.group + ": " + ErrorText(LastError());
                joined = false;
            }
        }
        if (!joined) {
            // The socket is already bound, so it is closed before the next address is tried;
            // otherwise it would leak and keep the port.
            CloseHandle_(h);
            continue;
        }
        handle_ = static_cast<uintptr_t>(h);
    }
    freeaddrinfo(found);
    if (handle_ == kNone) {
        *problem = "cannot listen on " + (address.host.empty() ? std::string("port ") : Bracketed(address.host) + ":") +
                   std::to_string(address.port) + ": " + lastProblem;
        return false;
    }
    return true;
}

NetSocket::Wait NetSocket::WaitReadable(uint32_t timeoutMs) {
    if (handle_ == kNone) return Wait::kError;
    // Winsock's shutdown does not end a select in another thread: there the
    // wait goes in slices that look whether Shutdown came. A POSIX poll
    // returns at the shutdown.
#if defined(_WIN32)
    constexpr uint32_t kSliceMs = 50;
#else
    constexpr uint32_t kSliceMs = UINT32_MAX;
#endif
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Answered as data so that the caller goes on to Receive, which then returns 0 as for a
        // closed stream.
        if (shutDown_) return Wait::kData;
        const uint32_t left = static_cast<uint32_t>(MillisecondsLeft(deadline));
        const int ready = WaitFor(H(handle_), false, left < kSliceMs ? left : kSliceMs);
        if (ready != 0) return ready > 0 ? Wait::kData : Wait::kError;
        // On Windows a quiet wait of 120 ms runs as about 50, 50 and 20 ms, and the last slice
        // ends it because left no longer exceeds kSliceMs. Elsewhere the slice is larger than any
        // time left, so one poll decides.
        if (left <= kSliceMs) return Wait::kTimeout;
    }
}

bool NetSocket::SendAll(const uint8_t *bytes, size_t size, uint32_t timeoutMs, std::string *problem) {
    if (handle_ == kNone) {
        *problem = "the socket is closed";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        // Sending is tried before any waiting, as there is usually room. send may take only part
        // of the bytes, so the pointer and size move on by what it accepted.
        const auto sent = send(H(handle_), reinterpret_cast<const char *>(bytes), static_cast<int>(size), kSendFlags);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        const int error = LastError();
        if (Interrupted(error)) continue;
        if (!WouldBlock(error)) {
            *problem = ErrorText(error);
            return false;
        }
        // Reached only when the send buffer is full. The deadline is for the whole call, so a peer
        // that drains slowly does not earn a new timeout with each part.
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || WaitFor(H(handle_), true, static_cast<uint32_t>(left)) <= 0) {
            *problem = "the server takes no commands (nothing sent within " + std::to_string(timeoutMs) + " ms)";
            return false;
        }
    }
    return true;
}

long NetSocket::Receive(uint8_t *buffer, size_t size, std::string *problem) {
    if (handle_ == kNone) {
        *problem = "the socket is closed";
        return -1;
    }
    if (shutDown_) return 0; // as at the peer's close, whatever the platform says
    // Keeps the length within recv's int on Winsock, and 65536 bytes is more than a UDP datagram
    // can carry, so the cap itself cuts none short.
    const int chunk = size > 65536 ? 65536 : static_cast<int>(size);
    for (;;) {
        const auto got = recv(H(handle_), reinterpret_cast<char *>(buffer), chunk, 0);
        if (got >= 0) return static_cast<long>(got);
        const int error = LastError();
        if (Interrupted(error)) continue;
        // A readiness can come to nothing, for instance when the system drops a datagram with a
        // bad checksum; the caller then waits again instead of treating it as an error or the end.
        if (WouldBlock(error)) return kNothingYet;
#if defined(_WIN32)
        if (error == WSAEMSGSIZE) return chunk; // a datagram longer than the buffer: its start
#endif
        *problem = ErrorText(error);
        return -1;
    }
}
