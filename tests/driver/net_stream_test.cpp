// Network sources against local peers on 127.0.0.1: EDI and ETI-NI from a
// TCP server, EDI as AF datagrams and as PFT fragments (three of sixteen
// lost, the rest out of order) from a UDP sender, each giving the FIC of
// the recording; addresses; and every way a source can fail before its
// first FIC, each ending with one line and never hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "damaged_input.h"
#include "input_codes.h"
#include "framing/input_framer.h"
#include "transport/input_monitor.h"
#include "transport/net_socket.h"
#include "transport/name_resolver.h"
#include "transport/net_stream.h"
#include "net_test_support.h"
#include "pft_test_support.h"

namespace {

using driver_test::Bytes;
using driver_test::CorpusPath;
using driver_test::ReadFile;
using net_test::AfPackets;

// Takes FIBs until `wanted` came, the stream ended, or limitMs passed.
Bytes TakeFibs(NetStream &stream, size_t wanted, int limitMs = 10000) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return finished; })) {
            stop = true;
            stream.WakeWaiters();
        }
    });
    Bytes fibs, part;
    while (fibs.size() < wanted * 32) {
        if (stream.Take(0, &part, stop) == 0) break;
        fibs.insert(fibs.end(), part.begin(), part.end());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    return fibs;
}

Bytes Head(const Bytes &bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size)); }

TEST(NetAddress, ParsesTheFormsTheToolTakes) {
    struct Case {
        const char *text;
        bool ok;
        NetAddress::Kind kind;
        const char *host;
        const char *group;
        uint16_t port;
    };
    using K = NetAddress::Kind;
    const Case cases[] = {
        {"tcp://127.0.0.1:9000", true, K::kTcp, "127.0.0.1", "", 9000},
        {"tcp://mux.example:12000", true, K::kTcp, "mux.example", "", 12000},
        {"tcp://[::1]:9000", true, K::kTcp, "::1", "", 9000},
        {"udp://:9000", true, K::kUdp, "", "", 9000},
        {"udp://127.0.0.1:9000", true, K::kUdp, "127.0.0.1", "", 9000},
        {"udp://239.1.2.3:9000", true, K::kUdp, "", "239.1.2.3", 9000},   // a group alone: listen on any
        {"udp://239.1.2.3@:9000", true, K::kUdp, "", "239.1.2.3", 9000},
        {"udp://239.1.2.3@10.0.0.5:9000", true, K::kUdp, "10.0.0.5", "239.1.2.3", 9000},
        {"udp://[ff15::1]@:9000", true, K::kUdp, "", "ff15::1", 9000},
        {"tcp://:9000", false, K::kTcp, "", "", 0},                         // no host to connect to
        {"tcp://127.0.0.1", false, K::kTcp, "", "", 0},
        {"tcp://127.0.0.1:0", false, K::kTcp, "", "", 0},
        {"tcp://127.0.0.1:65536", false, K::kTcp, "", "", 0},
        {"tcp://127.0.0.1:90x", false, K::kTcp, "", "", 0},
        {"tcp://::1:9000", false, K::kTcp, "", "", 0},                      // IPv6 needs brackets
        {"udp://10.0.0.1@:9000", false, K::kUdp, "", "", 0},                // not a group
        {"udp://9000", false, K::kUdp, "", "", 0},
        {"http://127.0.0.1:80", false, K::kTcp, "", "", 0},
    };
    for (const Case &c : cases) {
        NetAddress address;
        std::string problem;
        EXPECT_EQ(ParseNetAddress(c.text, &address, &problem), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(problem.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.group, c.group) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    EXPECT_TRUE(IsNetAddress("udp://:1"));
    EXPECT_FALSE(IsNetAddress("basic.edi"));
}

struct TcpCase {
    const char *what;
    const char *file;
    const char *fic;
    size_t fibs;
    int format;
};

TEST(NetStream, TcpServerStreamsGiveTheFicOfTheRecording) {
    const TcpCase cases[] = {
        {"EDI AF packets", "basic.edi", "basic-edi.fic", 720, kInputFormatEdi},
        {"ETI-NI frames", "basic.eti", "basic.fic", 624, kInputFormatEti},
    };
    for (const TcpCase &c : cases) {
        net_test::TcpServer server(ReadFile(CorpusPath(c.file)));
        std::shared_ptr<NetStream> stream;
        std::string problem;
        ASSERT_EQ(NetStream::Open(server.Address(), 5000, &stream, &problem), kInputOk) << c.what << ": " << problem;
        EXPECT_EQ(stream->Format(), c.format) << c.what;
        EXPECT_EQ(stream->TransmissionMode(), 1) << c.what;
        EXPECT_EQ(stream->FibsPerFrame(), 3u) << c.what;
        const Bytes fibs = TakeFibs(*stream, c.fibs + 1); // the end of the stream ends the taking
        EXPECT_EQ(fibs, Head(ReadFile(CorpusPath(c.fic)), c.fibs * 32)) << c.what;
        EXPECT_NE(stream->EndReason().find("closed"), std::string::npos) << c.what;
    }
}

TEST(NetStream, TcpStreamJoinedMidPacketFindsThePacketsAfter) {
    // A client that connects while the server is inside a packet.
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const size_t cut = 1636 * 3 + 700;
    net_test::TcpServer server(Bytes(edi.begin() + static_cast<ptrdiff_t>(cut), edi.end()));
    std::shared_ptr<NetStream> stream;
    std::string problem;
    ASSERT_EQ(NetStream::Open(server.Address(), 5000, &stream, &problem), kInputOk) << problem;
    const Bytes fibs = TakeFibs(*stream, 721);
    const Bytes fic = ReadFile(CorpusPath("basic-edi.fic"));
    EXPECT_EQ(fibs, Bytes(fic.begin() + 4 * 96, fic.begin() + 720 * 32));
}

TEST(NetStream, UdpDatagramsGiveTheFicOfTheRecording) {
    struct UdpCase {
        const char *what;
        std::vector<Bytes> datagrams;
        const char *fic;
        bool recovered;
    };
    const std::vector<Bytes> &fragments = pft_test::RecordedFragments();
    const std::vector<Bytes> damaged = pft_test::DamagedRecording();
    std::vector<Bytes> padded = AfPackets(ReadFile(CorpusPath("basic.edi")));
    for (Bytes &p : padded) p.insert(p.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    const UdpCase cases[] = {
        {"AF datagrams", AfPackets(ReadFile(CorpusPath("basic.edi"))), "basic-edi.fic", false},
        {"AF datagrams, 4 bytes after each packet", padded, "basic-edi.fic", false},
        {"PFT fragments", fragments, "basic-pft.fic", false},
        {"PFT fragments, 3 of 16 lost, reordered", damaged, "basic-pft.fic", true},
    };
    for (const UdpCase &c : cases) {
        const uint16_t port = net_test::FreeUdpPort();
        net_test::UdpSender sender(c.datagrams, port);
        std::shared_ptr<NetStream> stream;
        std::string problem;
        ASSERT_EQ(NetStream::Open("udp://127.0.0.1:" + std::to_string(port), 5000, &stream, &problem), kInputOk)
            << c.what << ": " << problem;
        EXPECT_EQ(stream->Format(), kInputFormatEdi) << c.what;
        // A packet with FEC missing fragments comes out once fragments of
        // later ones arrive: the last two wait for the end.
        const size_t wanted = c.recovered ? 714 : 720;
        const Bytes fibs = TakeFibs(*stream, wanted);
        EXPECT_EQ(fibs, Head(ReadFile(CorpusPath(c.fic)), wanted * 32)) << c.what;
        if (c.recovered) {
            EXPECT_GE(stream->Counts().packetsRecovered, 238u) << c.what;
        }
        EXPECT_TRUE(stream->EndReason().empty()) << c.what; // a UDP source never ends by itself
    }
}

// A change of transmission mode in the datagrams is followed, as in a
// capture of them: the FIC of every packet, and deliveries of the new size.
TEST(NetStream, UdpDatagramsFollowAChangeOfTransmissionMode) {
    std::vector<Bytes> datagrams;
    Bytes fics;
    for (unsigned i = 0; i < 6; ++i) {
        driver_test::DetiFields f;
        f.mid = i < 3 ? 1 : 3;
        f.fct = i;
        f.fic = driver_test::Pattern(i < 3 ? 96 : 128, i);
        datagrams.push_back(driver_test::AfPacket(driver_test::Concat({driver_test::PtrItem(), driver_test::DetiItem(f)}),
                                                  static_cast<uint16_t>(i)));
        fics.insert(fics.end(), f.fic.begin(), f.fic.end());
    }
    const uint16_t port = net_test::FreeUdpPort();
    net_test::UdpSender sender(datagrams, port);
    std::shared_ptr<NetStream> stream;
    std::string problem;
    ASSERT_EQ(NetStream::Open("udp://127.0.0.1:" + std::to_string(port), 5000, &stream, &problem), kInputOk) << problem;
    EXPECT_EQ(TakeFibs(*stream, fics.size() / 32), fics);
    EXPECT_EQ(stream->TransmissionMode(), 3);
    EXPECT_EQ(stream->FibsPerFrame(), 4u);
    EXPECT_EQ(stream->Counts().damaged, 0u);
}

// IPv6 literals in brackets, over TCP and UDP, on the loopback ::1.
TEST(NetStream, Ipv6LoopbackSourcesGiveTheFicOfTheRecording) {
    if (!net_test::HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback (::1) to listen on here";
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const Bytes fic = ReadFile(CorpusPath("basic-edi.fic"));
    {
        net_test::TcpServer server(edi, 0, true);
        ASSERT_EQ(server.Address().rfind("tcp://[::1]:", 0), 0u);
        std::shared_ptr<NetStream> stream;
        std::string problem;
        ASSERT_EQ(NetStream::Open(server.Address(), 5000, &stream, &problem), kInputOk) << problem;
        EXPECT_EQ(TakeFibs(*stream, 721), Head(fic, 720 * 32));
    }
    {
        const uint16_t port = net_test::FreeUdpPort();
        net_test::UdpSender sender(AfPackets(edi), port, 300, false, "::1");
        std::shared_ptr<NetStream> stream;
        std::string problem;
        ASSERT_EQ(NetStream::Open("udp://[::1]:" + std::to_string(port), 5000, &stream, &problem), kInputOk)
            << problem;
        EXPECT_EQ(TakeFibs(*stream, 720), Head(fic, 720 * 32));
    }
}

// A multicast group joined on the loopback interface (udp://GROUP@ADDR:PORT),
// with the datagrams sent to the group there.
TEST(NetStream, MulticastGroupJoinedOnLoopbackGivesTheFicOfTheRecording) {
    const char *group = "239.255.42.17";
    if (!net_test::MulticastLoopbackWorks(group))
        GTEST_SKIP() << "this machine does not let a socket join " << group << " on the loopback interface";
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const uint16_t port = net_test::FreeUdpPort();
    net_test::UdpSender sender(AfPackets(edi), port, 300, false, group);
    std::shared_ptr<NetStream> stream;
    std::string problem;
    const std::string address = "udp://" + std::string(group) + "@127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(NetStream::Open(address, 5000, &stream, &problem), kInputOk) << address << ": " << problem;
    EXPECT_EQ(TakeFibs(*stream, 720), Head(ReadFile(CorpusPath("basic-edi.fic")), 720 * 32));
}

// Waits (boundedly) until the monitor's account shows the frames used.
InputCounts AccountOnceFramed(const InputMonitor &monitor, uint64_t framesUsed) {
    InputCounts counts;
    uint64_t dropped = 0;
    int state = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        monitor.Read(&counts, &dropped, &state, &ended);
        if (counts.framesUsed >= framesUsed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(state, 1);
    return counts;
}

// What a network source skipped is told as for a file: the same counts for
// the same bytes over TCP, and for datagrams the damaged packets and the
// datagrams that are no EDI.
TEST(NetStream, TheFramingOfANetworkSourceIsAccountedAsForAFile) {
    using namespace damaged_input;
    {
        const Bytes fic = ReadFile(CorpusPath("basic.fic"));
        const Bytes eti = EtiAround(Prefix(fic, 600 * 32), Prefix(ReadFile(CorpusPath("basic.eti")), kFrame));
        const size_t broken[4] = {10, 20, 30, 40};
        const Bytes served = Cat(Garbage(1000), WithFourBrokenFrames(eti, broken));
        InputFramer framer;
        FramerOutput file;
        framer.Feed(served.data(), served.size(), &file);
        framer.Finish(&file);
        ASSERT_EQ(file.counts.damagedSkipped, 4u);

        net_test::TcpServer server(served);
        auto monitor = std::make_shared<InputMonitor>();
        std::shared_ptr<NetStream> stream;
        std::string problem;
        ASSERT_EQ(NetStream::Open(server.Address(), 5000, &stream, &problem, monitor), kInputOk) << problem;
        EXPECT_EQ(TakeFibs(*stream, 601).size(), file.fibs.size()); // to the end of the stream
        const InputCounts net = AccountOnceFramed(*monitor, file.counts.framesUsed);
        EXPECT_EQ(net.framesUsed, file.counts.framesUsed);
        EXPECT_EQ(net.fibsUsed, file.counts.fibsUsed);
        EXPECT_EQ(net.damagedSkipped, file.counts.damagedSkipped);
        EXPECT_EQ(net.bytesSkipped, file.counts.bytesSkipped);
        EXPECT_EQ(net.resyncs, file.counts.resyncs);
        EXPECT_EQ(net.bytesRead, served.size());
        const std::string log = monitor->TakeLog(1 << 20);
        EXPECT_NE(log.find("input: "), std::string::npos) << "each skip is listed";
    }
    {
        std::vector<Bytes> datagrams = AfPackets(ReadFile(CorpusPath("basic.edi")));
        ASSERT_EQ(datagrams.size(), 240u);
        const size_t packetSize = datagrams[5].size();
        datagrams[5].back() ^= 0x01;  // its CRC
        datagrams[9][12] ^= 0x40;     // a bit of its first TAG item: the CRC fails
        datagrams.insert(datagrams.begin() + 7, Bytes(100, 0x41)); // neither AF nor PF
        const uint16_t port = net_test::FreeUdpPort();
        net_test::UdpSender sender(datagrams, port);
        auto monitor = std::make_shared<InputMonitor>();
        std::shared_ptr<NetStream> stream;
        std::string problem;
        ASSERT_EQ(NetStream::Open("udp://127.0.0.1:" + std::to_string(port), 5000, &stream, &problem, monitor),
                  kInputOk) << problem;
        EXPECT_EQ(TakeFibs(*stream, 238 * 3).size(), 238u * 3 * 32);
        const InputCounts net = AccountOnceFramed(*monitor, 238);
        EXPECT_EQ(net.framesUsed, 238u);
        EXPECT_EQ(net.fibsUsed, 238u * 3);
        EXPECT_EQ(net.damagedSkipped, 2u);
        EXPECT_EQ(net.bytesSkipped, 2 * packetSize + 100);
        EXPECT_EQ(net.resyncs, 0u);
        const std::string log = monitor->TakeLog(1 << 20);
        EXPECT_NE(log.find("is neither an AF packet nor a PF fragment"), std::string::npos) << log;
        EXPECT_NE(log.find("damaged AF packet at offset"), std::string::npos) << log;
    }
}

// UDP with every third datagram dropped: too few fragments of any packet
// for Reed-Solomon, said as what it is; with 3 of 16 dropped the packets
// are rebuilt and the account says so.
TEST(NetStream, PftFragmentsThatRebuildNothingAreNamedAndTheLinkIsAccounted) {
    {
        std::vector<Bytes> thinned;
        const std::vector<Bytes> &fragments = pft_test::RecordedFragments();
        for (size_t i = 0; i < fragments.size(); ++i)
            if (i % 3 != 2) thinned.push_back(fragments[i]);
        const uint16_t port = net_test::FreeUdpPort();
        net_test::UdpSender sender(thinned, port, 100);
        std::shared_ptr<NetStream> stream;
        std::string problem;
        EXPECT_EQ(NetStream::Open("udp://127.0.0.1:" + std::to_string(port), 3000, &stream, &problem),
                  kInputErrorNoData);
        EXPECT_NE(problem.find("EDI PFT fragments"), std::string::npos) << problem;
        EXPECT_NE(problem.find("could not be rebuilt into any AF packet"), std::string::npos) << problem;
    }
    const uint16_t port = net_test::FreeUdpPort();
    net_test::UdpSender sender(pft_test::DamagedRecording(), port);
    auto monitor = std::make_shared<InputMonitor>();
    std::shared_ptr<NetStream> stream;
    std::string problem;
    ASSERT_EQ(NetStream::Open("udp://127.0.0.1:" + std::to_string(port), 5000, &stream, &problem, monitor),
              kInputOk) << problem;
    EXPECT_EQ(TakeFibs(*stream, 714).size(), 714u * 32);
    const InputCounts net = AccountOnceFramed(*monitor, 238);
    EXPECT_GE(net.pftFragments, 238u * 13);
    EXPECT_GE(net.pftFragmentsLost, 238u * 3);
    EXPECT_GE(net.packetsRebuilt, 238u);
    EXPECT_EQ(net.packetsLost, 0u);
}

TEST(NetStream, SourcesWithoutFicFailWithOneLineInTime) {
    const uint32_t timeoutMs = 400;
    std::string problem;
    std::shared_ptr<NetStream> stream;
    const auto timed = [&](const std::string &address) {
        problem.clear();
        const auto start = std::chrono::steady_clock::now();
        const int rc = NetStream::Open(address, timeoutMs, &stream, &problem);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(ms, timeoutMs + 1500) << address;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        EXPECT_FALSE(stream) << address;
        return rc;
    };
    EXPECT_EQ(timed("tcp://127.0.0.1"), kInputErrorArgument);
    {
        // A port nobody listens on: the server's own port, once it is gone.
        uint16_t port;
        { port = net_test::TcpServer(Bytes()).Port(); }
        EXPECT_EQ(timed("tcp://127.0.0.1:" + std::to_string(port)), kInputErrorConnect);
        EXPECT_NE(problem.find("cannot connect"), std::string::npos) << problem;
    }
    {
        net_test::TcpServer silent(Bytes(), 2000); // accepts and says nothing
        EXPECT_EQ(timed(silent.Address()), kInputErrorNoData);
        EXPECT_NE(problem.find("nothing arrived within 400 ms"), std::string::npos) << problem;
    }
    {
        net_test::TcpServer closing{Bytes()}; // accepts and closes at once
        EXPECT_EQ(timed(closing.Address()), kInputErrorNoData);
        EXPECT_NE(problem.find("closed the connection"), std::string::npos) << problem;
    }
    {
        net_test::TcpServer closing(Bytes(5000, 0x55)); // a little noise, then the end
        EXPECT_EQ(timed(closing.Address()), kInputErrorFormat);
        EXPECT_EQ(problem.rfind("neither EDI nor ETI-NI", 0), 0u) << problem;
        EXPECT_NE(problem.find("in its 5000 bytes"), std::string::npos) << "what came is named: " << problem;
    }
    {
        // Noise without end: given up after the search limit, or at the timeout.
        Bytes noise(2 * 1024 * 1024);
        uint32_t x = 1;
        for (uint8_t &b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        net_test::TcpServer noisy(noise, 2000);
        const int rc = timed(noisy.Address());
        EXPECT_TRUE(rc == kInputErrorFormat || rc == kInputErrorNoData) << rc << ": " << problem;
    }
    {
        const uint16_t port = net_test::FreeUdpPort();
        EXPECT_EQ(timed("udp://127.0.0.1:" + std::to_string(port)), kInputErrorNoData);
        EXPECT_NE(problem.find("nothing arrived"), std::string::npos) << problem;
    }
    {
        // Datagrams that are neither AF nor PF.
        const uint16_t port = net_test::FreeUdpPort();
        net_test::UdpSender sender(std::vector<Bytes>(50, Bytes(100, 0x41)), port, 50);
        EXPECT_EQ(timed("udp://127.0.0.1:" + std::to_string(port)), kInputErrorNoData);
        EXPECT_NE(problem.find("50 datagrams arrived"), std::string::npos) << problem;
    }
}

// A name server that never answers (a resolver put in getaddrinfo's place
// that waits until the test lets it go): tcp:// and udp:// end within the
// time allowed with one line, not after the system resolver's own wait.
std::mutex g_silentMutex;
std::condition_variable g_silentReleased;
bool g_silentRelease = false;

int SilentResolver(const char *, const char *, const addrinfo *, addrinfo **) {
    std::unique_lock<std::mutex> lock(g_silentMutex);
    g_silentReleased.wait_for(lock, std::chrono::seconds(60), [] { return g_silentRelease; });
    return -2; // as EAI_NONAME: nothing found
}

int RefusingResolver(const char *, const char *, const addrinfo *, addrinfo **) { return -2; }

TEST(NetStream, NameResolutionKeepsToTheTimeout) {
    struct Case {
        const char *what;
        ResolveFunction resolver;
        const char *address;
        const char *problem;
    };
    const Case cases[] = {
        {"tcp, silent name server", SilentResolver, "tcp://mux.invalid:9200",
         "cannot resolve 'mux.invalid': no answer from the name server within 300 ms"},
        {"udp, silent name server", SilentResolver, "udp://receiver.invalid:12000",
         "cannot resolve 'receiver.invalid': no answer from the name server within 300 ms"},
        {"tcp, unknown name", RefusingResolver, "tcp://mux.invalid:9200", "cannot resolve 'mux.invalid'"},
    };
    for (const Case &c : cases) {
        SetResolveFunction(c.resolver);
        std::shared_ptr<NetStream> stream;
        std::string problem;
        EXPECT_EQ(NetStream::Open(c.address, 300, &stream, &problem), kInputErrorConnect) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
    // A numeric address asks no name server.
    SetResolveFunction(SilentResolver);
    const uint16_t port = net_test::FreeUdpPort();
    std::shared_ptr<NetStream> stream;
    std::string problem;
    EXPECT_EQ(NetStream::Open("udp://127.0.0.1:" + std::to_string(port), 300, &stream, &problem), kInputErrorNoData)
        << problem;
    SetResolveFunction(nullptr);
    {
        std::lock_guard<std::mutex> lock(g_silentMutex);
        g_silentRelease = true;
    }
    g_silentReleased.notify_all();
}

TEST(NetStream, ClosingWhileTheSourceStillSendsReturnsAtOnce) {
    // A server with far more than the queue holds, and nobody taking.
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    Bytes many;
    for (int i = 0; i < 100; ++i) many.insert(many.end(), edi.begin(), edi.end());
    net_test::TcpServer server(many, 0);
    std::shared_ptr<NetStream> stream;
    std::string problem;
    ASSERT_EQ(NetStream::Open(server.Address(), 5000, &stream, &problem), kInputOk) << problem;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The reader waits for room: it has not read the whole stream.
    EXPECT_LT(stream->Counts().bytesReceived, many.size());
    const auto start = std::chrono::steady_clock::now();
    stream.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
