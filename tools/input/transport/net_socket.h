// The socket layer of the network sources: Winsock in the Windows build,
// POSIX sockets elsewhere, behind one small class. Addresses are written
// as the tool takes them:
//   tcp://HOST:PORT               connect as a client
//   udp://[GROUP@][ADDR]:PORT     listen on ADDR (any when left out) and,
//                                 when GROUP is given or ADDR is itself a
//                                 multicast address, join that group
// HOST, GROUP and ADDR are names or IPv4 addresses, or IPv6 addresses in
// brackets ([::1]). The radio's rtl_tcp client connects through it too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct NetAddress {
    enum class Kind { kTcp, kUdp } kind = Kind::kTcp;
    std::string host;  // tcp: the server; udp: the local address, empty for any
    std::string group; // udp: the multicast group to join, empty for none
    uint16_t port = 0;
};

// True when the path names a network source (starts with tcp:// or udp://).
bool IsNetAddress(const char *path);

// Splits the address; false with one line in *problem when it is malformed.
// A multicast ADDR without GROUP becomes the group (listening on any).
bool ParseNetAddress(const std::string &text, NetAddress *address, std::string *problem);

// Whether the numeric address (IPv4 or IPv6) is a multicast one.
bool IsMulticastAddress(const std::string &host);

class NetSocket {
public:
    enum class Wait { kData, kTimeout, kError };
    // What Receive answers when nothing is there yet (a readiness that came
    // to nothing): the socket never blocks, every read and write waits
    // first, with a bound.
    static constexpr long kNothingYet = -2;

    NetSocket() = default;
    ~NetSocket();
    NetSocket(const NetSocket &) = delete;
    NetSocket &operator=(const NetSocket &) = delete;

    // Resolves the server's name and connects to it, trying each of its
    // addresses, all within timeoutMs. False with one line in *problem (refused, unreachable,
    // unknown host, no answer in time). receiveBuffer, when not 0, is the
    // socket's receive buffer: a small one bounds how much of the stream is
    // in flight.
    bool ConnectTcp(const std::string &host, uint16_t port, uint32_t timeoutMs, std::string *problem,
                    int receiveBuffer = 0);
    // Binds a datagram socket to the port (on the address, when given) and
    // joins the group, when given; a name is resolved within timeoutMs.
    bool BindUdp(const NetAddress &address, uint32_t timeoutMs, std::string *problem);

    // Sends all the bytes within timeoutMs (a connected socket).
    bool SendAll(const uint8_t *bytes, size_t size, uint32_t timeoutMs, std::string *problem);

    // Waits up to timeoutMs for something to read (data, the peer's close,
    // or an error).
    Wait WaitReadable(uint32_t timeoutMs);
    // Reads what is there, up to size bytes (a datagram socket: one
    // datagram, cut to size). Returns the bytes read; 0 when the peer
    // closed the stream; -1 on an error (*problem says which); kNothingYet
    // when nothing is there.
    long Receive(uint8_t *buffer, size_t size, std::string *problem);

    bool IsOpen() const;
    void Close();
    // Ends the connection for both directions without closing the handle:
    // a wait or read in another thread returns at once (as at the peer's
    // close). Safe to call from another thread.
    void Shutdown();

private:
    // A SOCKET on Windows (an unsigned integer as wide as a pointer), a
    // file descriptor elsewhere; kNone when closed.
    static constexpr uintptr_t kNone = ~uintptr_t{0};
    std::atomic<uintptr_t> handle_{kNone}; // read by Shutdown from another thread
    std::atomic<bool> shutDown_{false};    // Shutdown came: waits and reads end at once
};
