// The socket layer of the network sources: Winsock in the Windows build,
// POSIX sockets elsewhere, behind one small class. Addresses are written
// as the tool takes them:
//   tcp://HOST:PORT               connect as a client
//   udp://[GROUP@][ADDR]:PORT     listen on ADDR (any when left out) and,
//                                 when GROUP is given or ADDR is itself a
//                                 multicast address, join that group
// HOST, GROUP and ADDR are names or IPv4 addresses, or IPv6 addresses in
// brackets ([::1]).
#pragma once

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

    NetSocket() = default;
    ~NetSocket();
    NetSocket(const NetSocket &) = delete;
    NetSocket &operator=(const NetSocket &) = delete;

    // Resolves the server's name and connects to it, trying each of its
    // addresses, all within timeoutMs. False with one line in *problem (refused, unreachable,
    // unknown host, no answer in time).
    bool ConnectTcp(const std::string &host, uint16_t port, uint32_t timeoutMs, std::string *problem);
    // Binds a datagram socket to the port (on the address, when given) and
    // joins the group, when given; a name is resolved within timeoutMs.
    bool BindUdp(const NetAddress &address, uint32_t timeoutMs, std::string *problem);

    // Waits up to timeoutMs for something to read (data, the peer's close,
    // or an error).
    Wait WaitReadable(uint32_t timeoutMs);
    // Reads what is there, up to size bytes (a datagram socket: one
    // datagram, cut to size). Returns the bytes read; 0 when the peer
    // closed the stream; -1 on an error (*problem says which).
    long Receive(uint8_t *buffer, size_t size, std::string *problem);

    bool IsOpen() const;
    void Close();

private:
    // A SOCKET on Windows (an unsigned integer as wide as a pointer), a
    // file descriptor elsewhere; kNone when closed.
    static constexpr uintptr_t kNone = ~uintptr_t{0};
    uintptr_t handle_ = kNone;
};
