// The framers on recordings as they come: each damaged variant of a clean
// corpus recording, fed in pieces of several sizes, gives the FIBs of the
// clean one less what the damage destroyed, and says what it skipped. A
// FIB damaged at its place in a FIC stream is handed on, as a tuner would:
// the library's CRC check rejects it.
#include <gtest/gtest.h>

#include <algorithm>

#include "input_codes.h"
#include "driver/damaged_input.h"
#include "driver/driver_support.h"
#include "framing/input_framer.h"

namespace {

using namespace driver_test;
using namespace damaged_input;

// All that a test looks at after a run, copied out of the framer and its output so that both can
// go.
struct Framed {
    int format = 0;
    bool rejected = false;
    Bytes fibs;
    InputCounts counts;
    std::vector<FrameSizeChange> changes;
    std::string log;
};

// Feeds the input in pieces of the given size, the last one shorter, then finishes. A piece larger
// than the input feeds it in one go; a piece of 0 would loop without end.
Framed Frame(const Bytes &input, size_t piece) {
    InputFramer framer;
    FramerOutput out;
    for (size_t at = 0; at < input.size(); at += piece)
        framer.Feed(input.data() + at, std::min(piece, input.size() - at), &out);
    // Must follow the last piece: what is left of a cut frame can be counted as tail only once no
    // more bytes can come.
    framer.Finish(&out);
    Framed framed;
    framed.format = framer.Format();
    framed.rejected = framer.Rejected();
    framed.fibs = out.fibs;
    framed.counts = out.counts;
    framed.changes = out.changes;
    out.log.TakeInto(&framed.log);
    return framed;
}

// The variants fill this by position: damaged, bytes skipped, resyncs, tail. So {0, 13, 1, 0} is
// 13 bytes skipped and one resync, and {} means that nothing may be skipped.
struct Expected {
    uint64_t damaged = 0;
    uint64_t bytesSkipped = 0;
    uint64_t resyncs = 0;
    uint64_t tail = 0;
};

struct Variant {
    std::string what;
    Bytes input;
    int format;
    Bytes fibs; // what must come out
    Expected counts;
};

// The outcome must not depend on where the pieces happen to be cut, so each size has to give the
// same FIBs and the same counts.
void ExpectVariant(const Variant &v, std::initializer_list<size_t> pieces) {
    for (size_t piece : pieces) {
        SCOPED_TRACE(v.what + ", pieces of " + std::to_string(piece));
        const Framed f = Frame(v.input, piece);
        EXPECT_FALSE(f.rejected);
        EXPECT_EQ(f.format, v.format);
        EXPECT_EQ(f.fibs.size() / kFib, v.fibs.size() / kFib);
        EXPECT_TRUE(f.fibs == v.fibs) << "the FIBs differ";
        EXPECT_EQ(f.counts.fibsUsed * kFib, v.fibs.size());
        EXPECT_EQ(f.counts.damagedSkipped, v.counts.damaged);
        EXPECT_EQ(f.counts.bytesSkipped, v.counts.bytesSkipped);
        EXPECT_EQ(f.counts.resyncs, v.counts.resyncs);
        EXPECT_EQ(f.counts.tailBytes, v.counts.tail);
        // Every skip has its line.
        const bool skipped = v.counts.damaged + v.counts.bytesSkipped + v.counts.resyncs + v.counts.tail != 0;
        // These phrases are matched in the log's text, so rewording a message in the framer can
        // fail here. The check works both ways: a clean input must log none of them.
        const bool skipLines = f.log.find("skipped") != std::string::npos ||
                               f.log.find("left out") != std::string::npos ||
                               f.log.find("found again") != std::string::npos;
        EXPECT_EQ(skipLines, skipped) << f.log;
    }
}

// Read once and shared by the tests. They get a const reference and copy it before they damage it.
const Bytes &BasicFic() {
    static const Bytes fic = ReadFile(CorpusPath("basic.fic"));
    return fic;
}

// One real frame serves as the template for all of them. Building the stream is done once, on
// first use.
const Bytes &LongEti() { // 2500 frames around the FIC of basic.fic
    static const Bytes eti = EtiAround(BasicFic(), Prefix(ReadFile(CorpusPath("basic.eti")), kFrame));
    return eti;
}

// The other tests count garbage as skipped to the byte. That holds only if the garbage itself
// never looks like a frame, a packet or a FIB, which is checked here on 100000 bytes.
TEST(Framers, TheGarbageOfTheseTestsHoldsNothingRecognisable) {
    const Framed f = Frame(Garbage(100000), 100000);
    EXPECT_TRUE(f.rejected);
    EXPECT_TRUE(f.fibs.empty());
}

TEST(Framers, EtiVariantsGiveTheFicOfEveryFrameThatPasses) {
    const Bytes &eti = LongEti();
    const Bytes &fic = BasicFic();
    ASSERT_EQ(eti.size(), 2500 * kFrame);
    // The same four numbers are passed to FicWithoutFrames below; the two lists must stay equal.
    const size_t broken[4] = {10, 20, 30, 40};
    Bytes modeChange = Prefix(eti, 50 * kFrame);
    {
        // Then frames in mode III: MID 3, FL eight words longer, four FIBs.
        Bytes modeThree = EtiAround(Prefix(fic, 60 * 3 * kFib), Prefix(eti, kFrame));
        // In an ETI frame the sync and frame characterisation take 8 bytes, then come 4 for each
        // stream and 4 that end the header. The low seven bits of byte 5 count the streams: with
        // two of them the FIC would start at 8 + 8 + 4 = 20.
        const size_t ficOffset = 8 + 4 * (eti[5] & 0x7F) + 4;
        Bytes expectedThree;
        for (size_t f = 0; f < 20; ++f) {
            uint8_t *frame = modeThree.data() + f * kFrame;
            // FL has 11 bits, the low three of byte 6 and all of byte 7, and counts words of 4
            // bytes. The fourth FIB adds 32 bytes, hence 8 words.
            const unsigned fl = ((frame[6] & 0x07u) << 8 | frame[7]) + 8;
            // Keeps the top three bits, the frame phase, and replaces MID and the high bits of FL.
            frame[6] = static_cast<uint8_t>((frame[6] & 0xE0) | 3 << 3 | fl >> 8);
            frame[7] = static_cast<uint8_t>(fl);
            // Writes four FIBs where the template had three, so the last 32 bytes go over the
            // start of the stream data. Frame 1 gets FIBs 4 to 7 of the FIC.
            std::copy(fic.begin() + static_cast<ptrdiff_t>(f * 4 * kFib),
                      fic.begin() + static_cast<ptrdiff_t>((f + 1) * 4 * kFib), frame + ficOffset);
            // Needed after the edits to bytes 6 and 7, which the header CRC covers; without it the
            // frame would fail that check.
            SetEtiHeaderCrc(frame);
        }
        modeChange = Cat(modeChange, Prefix(modeThree, 20 * kFrame));
    }
    // 50 frames of 3 FIBs and 20 frames of 4 make 230 FIBs.
    const Bytes modeChangeFibs = Cat(Prefix(fic, 50 * 3 * kFib), Prefix(fic, 20 * 4 * kFib));

    // Bytes before the first frame are skipped without a resync, since there was no lock to lose;
    // stray bytes later cost one. With 5 bytes lost in frame 7, the stream is out of step from
    // frame 8 on, and the kFrame - 5 bytes up to frame 9 are skipped.
    const Variant variants[] = {
        {"clean", eti, kInputFormatEti, fic, {}},
        {"1000 bytes before the first frame", Cat(Garbage(1000), eti), kInputFormatEti, fic, {0, 1000, 0, 0}},
        {"four damaged frames of 2500", WithFourBrokenFrames(eti, broken), kInputFormatEti,
         FicWithoutFrames(fic, {10, 20, 30, 40}), {4, 4 * kFrame, 0, 0}},
        {"cut in the last frame", Prefix(eti, eti.size() - 3000), kInputFormatEti,
         Prefix(fic, fic.size() - 3 * kFib), {0, 0, 0, kFrame - 3000}},
        {"13 stray bytes between frames 5 and 6",
         Cat(Cat(Prefix(eti, 6 * kFrame), Garbage(13)), Bytes(eti.begin() + 6 * kFrame, eti.end())),
         kInputFormatEti, fic, {0, 13, 1, 0}},
        // Frame 7 loses MSC bytes only and passes; frame 8 loses its start.
        {"5 bytes lost in frame 7", WithSlip(eti, 7 * kFrame + 3000, 5), kInputFormatEti,
         FicWithoutFrames(fic, {8}), {0, kFrame - 5, 1, 0}},
        {"joined in the middle of a frame", Bytes(eti.begin() + 50, eti.end()), kInputFormatEti,
         Bytes(fic.begin() + 3 * kFib, fic.end()), {0, kFrame - 50, 0, 0}},
        {"mode I, then mode III", modeChange, kInputFormatEti, modeChangeFibs, {}},
    };
    // 4093 doesn't divide the frame length, so the cuts between pieces fall at ever different
    // places in the frames.
    for (const Variant &v : variants) ExpectVariant(v, {v.input.size(), 4093});
    // Byte by byte once, on a shorter stream.
    ExpectVariant({"byte by byte", Cat(Garbage(1000), Prefix(eti, 30 * kFrame + 77)), kInputFormatEti,
                   Prefix(fic, 90 * kFib), {0, 1000, 0, 77}},
                  {1});

    const Framed changed = Frame(modeChange, modeChange.size());
    // The first mode found is reported as a change too, so one switch gives two entries. The
    // second starts at FIB 150, after 50 frames of 3.
    ASSERT_EQ(changed.changes.size(), 2u);
    EXPECT_EQ(changed.changes[0].transmissionMode, 1);
    EXPECT_EQ(changed.changes[1].transmissionMode, 3);
    EXPECT_EQ(changed.changes[1].fromFib, 150u);
    EXPECT_EQ(changed.changes[1].fibsPerFrame, 4u);
}

TEST(Framers, AnEtiFrameWithoutFicOrWithAnInconsistentLengthIsDamaged) {
    Bytes eti = Prefix(LongEti(), 6 * kFrame);
    eti[2 * kFrame + 5] &= 0x7F; // FICF 0
    // Both frames get a right header CRC again, so it is their content that must condemn them: one
    // has no FIC, the other an FL off by 16 words. Of 18 FIBs, the 12 of the four other frames
    // remain.
    SetEtiHeaderCrc(eti.data() + 2 * kFrame);
    eti[4 * kFrame + 7] ^= 0x10; // FL
    SetEtiHeaderCrc(eti.data() + 4 * kFrame);
    ExpectVariant({"no FIC, wrong FL", eti, kInputFormatEti, FicWithoutFrames(Prefix(BasicFic(), 18 * kFib), {2, 4}),
                   {2, 2 * kFrame, 0, 0}},
                  {eti.size()});
}

// A bare FIC stream has no sync word. The framer can tell where FIBs start only by the offset at
// which 32-byte blocks pass their CRC, called the phase here.
TEST(Framers, FicVariantsFindThePhaseWhereFibsPassTheirCrc) {
    const Bytes &fic = BasicFic();
    const size_t fibs = fic.size() / kFib;
    Bytes bitErrors = fic;
    bitErrors[40 * kFib + 3] ^= 0x20;
    bitErrors[41 * kFib + 9] ^= 0x01;
    Bytes brokenStretch = fic;
    // Byte 31 is the last of a FIB's two CRC bytes, so inverting it makes the check fail and
    // leaves the data as it was. The phase must be kept through all 3000 FIBs, 96000 bytes.
    for (size_t i = 1000; i < 4000; ++i) brokenStretch[i * kFib + 31] ^= 0xFF;
    // The expected output when whole FIBs are lost: the FIC less those with the given indices.
    const auto without = [&](std::initializer_list<size_t> gone) {
        Bytes out;
        for (size_t i = 0; i < fibs; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                out.insert(out.end(), fic.begin() + static_cast<ptrdiff_t>(i * kFib),
                           fic.begin() + static_cast<ptrdiff_t>((i + 1) * kFib));
        return out;
    };
    // The later slip is made first, so the offset of the earlier one still holds. They leave 32 -
    // 9 = 23 and 32 - 1 = 31 bytes of broken FIBs, 54 in all. Of 40 stray bytes the first 32 sit
    // at the old phase and pass as a FIB; the other 8 are skipped.
    const Variant variants[] = {
        {"clean", fic, kInputFormatFic, fic, {}},
        {"13 stray bytes before the first FIB", Cat(Garbage(13), fic), kInputFormatFic, fic, {0, 13, 0, 0}},
        {"5 bytes lost in FIB 1000", WithSlip(fic, 1000 * kFib + 7, 5), kInputFormatFic, without({1000}),
         {0, kFib - 5, 1, 0}},
        {"two slips", WithSlip(WithSlip(fic, 3000 * kFib + 1, 9), 100 * kFib + 30, 1), kInputFormatFic,
         without({100, 3000}), {0, 2 * kFib - 10, 2, 0}},
        {"cut in the last FIB", Prefix(fic, fic.size() - 20), kInputFormatFic, Prefix(fic, fic.size() - kFib),
         {0, 0, 0, kFib - 20}},
        // Damage at the phase is for the library's CRC check: handed on.
        {"two FIBs with bit errors", bitErrors, kInputFormatFic, bitErrors, {}},
        {"a stretch of 3000 FIBs with wrong CRCs", brokenStretch, kInputFormatFic, brokenStretch, {}},
        {"40 stray bytes between FIBs", Cat(Cat(Prefix(fic, 500 * kFib), Garbage(40)), Bytes(fic.begin() + 500 * kFib, fic.end())),
         kInputFormatFic, Cat(Cat(Prefix(fic, 500 * kFib), Garbage(32)), Bytes(fic.begin() + 500 * kFib, fic.end())),
         {0, 8, 1, 0}},
    };
    // Pieces of 7 bytes are shorter than a FIB, so each FIB has to be put together from several
    // calls.
    for (const Variant &v : variants) ExpectVariant(v, {v.input.size(), 1000, 7});
}

TEST(Framers, EdiAfStreamVariantsGiveTheFicOfEveryGoodPacket) {
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const Bytes fic = ReadFile(CorpusPath("basic-edi.fic"));
    constexpr size_t kPacket = 1636;
    ASSERT_EQ(edi.size() % kPacket, 0u);
    ASSERT_GE(edi.size() / kPacket, 100u);
    ASSERT_GE(fic.size(), edi.size() / kPacket * 3 * kFib);
    // The FIC file may run on beyond the last packet, so it is cut to 3 FIBs for each packet.
    const Bytes ficOfEdi = Prefix(fic, edi.size() / kPacket * 3 * kFib);
    Bytes badCrc = edi;
    badCrc[12 * kPacket + 500] ^= 0x04;
    // A wrong CRC and lost bytes are told apart. The first counts one damaged packet and all its
    // bytes, with no resync, as the next packet starts in its place. The second counts kPacket - 5
    // bytes and a resync, but no damaged packet.
    const Variant variants[] = {
        {"clean", edi, kInputFormatEdi, ficOfEdi, {}},
        {"1000 bytes before the first packet", Cat(Garbage(1000), edi), kInputFormatEdi, ficOfEdi,
         {0, 1000, 0, 0}},
        {"a packet with a wrong CRC", badCrc, kInputFormatEdi, FicWithoutFrames(ficOfEdi, {12}),
         {1, kPacket, 0, 0}},
        {"cut in the last packet", Prefix(edi, edi.size() - 100), kInputFormatEdi,
         Prefix(ficOfEdi, ficOfEdi.size() - 3 * kFib), {0, 0, 0, kPacket - 100}},
        {"5 bytes lost in packet 30", WithSlip(edi, 30 * kPacket + 900, 5), kInputFormatEdi,
         FicWithoutFrames(ficOfEdi, {30}), {0, kPacket - 5, 1, 0}},
        {"joined in the middle of a packet", Bytes(edi.begin() + 700, edi.end()), kInputFormatEdi,
         Bytes(ficOfEdi.begin() + 3 * kFib, ficOfEdi.end()), {0, kPacket - 700, 0, 0}},
    };
    for (const Variant &v : variants) ExpectVariant(v, {v.input.size(), 3001});
}

TEST(Framers, NothingRecognisableIsRejectedWithinTheSearchLimit) {
    struct Case {
        const char *what;
        Bytes input;
        const char *searched; // as the rejection says it
    };
    // Below the limit the rejection names the size of the whole input; beyond it, the limit.
    const Case cases[] = {
        {"a few bytes", Garbage(5), "in its 5 bytes"},
        {"whole FIBs of garbage", Garbage(3200), "in its 3200 bytes"},
        {"zeros", Bytes(100000, 0), "in its 100000 bytes"},
        {"five fourths of the limit of garbage", Garbage(5 * InputFramer::kSearchLimit / 4 + 3), "in the first 4 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InputFramer framer;
        FramerOutput out;
        size_t fed = 0;
        // Stops at the first rejection, so fed tells how far the framer had to read. It moves in
        // steps of 65536 and can end beyond a short input: 65536 for 5 bytes.
        for (; fed < c.input.size() && !framer.Rejected(); fed += 65536)
            framer.Feed(c.input.data() + fed, std::min<size_t>(65536, c.input.size() - fed), &out);
        // Rejected as soon as the limit is passed, not at the end.
        EXPECT_LE(fed, InputFramer::kSearchLimit + 2 * 65536);
        // An input shorter than the limit can still turn out to hold something until it ends, so
        // its rejection is expected only after this call.
        framer.Finish(&out);
        EXPECT_TRUE(framer.Rejected());
        EXPECT_EQ(framer.Format(), kInputFormatNone);
        EXPECT_TRUE(out.fibs.empty());
        EXPECT_NE(framer.RejectionText().find("ETI-NI"), std::string::npos);
        EXPECT_NE(framer.RejectionText().find(c.searched), std::string::npos) << framer.RejectionText();
        // The smaller of the two, because fed may have stepped over the end of the input.
        EXPECT_EQ(out.counts.bytesRead, std::min(fed, c.input.size()));
    }
}

TEST(Framers, ALongSearchBeforeTheFirstFrameStillFindsIt) {
    // Just under the limit of garbage, then a recording.
    const Bytes eti = Prefix(LongEti(), 20 * kFrame);
    // The first frame starts 10 bytes before the limit and ends beyond it. A search that gave up
    // at the limit without regard to a frame already begun would lose the recording.
    const Bytes input = Cat(Garbage(InputFramer::kSearchLimit - 10), eti);
    const Framed f = Frame(input, 65536);
    EXPECT_EQ(f.format, kInputFormatEti);
    EXPECT_TRUE(f.fibs == Prefix(BasicFic(), 60 * kFib));
    EXPECT_EQ(f.counts.bytesSkipped, InputFramer::kSearchLimit - 10);
}

TEST(Framers, APcapOfPftFragmentsGivesTheFicOfItsRun) {
    const Bytes pcap = ReadFile(CorpusPath("basic-pft.pcap"));
    const Bytes fic = ReadFile(CorpusPath("basic-pft.fic"));
    const Framed f = Frame(pcap, 65536);
    EXPECT_EQ(f.format, kInputFormatPcap);
    // Also makes sure that the search below has its three FIBs to look for.
    ASSERT_GE(f.fibs.size(), 100 * kFib);
    // The capture holds the packets of a stretch of the run.
    const auto at = std::search(fic.begin(), fic.end(), f.fibs.begin(), f.fibs.begin() + 3 * kFib);
    ASSERT_NE(at, fic.end());
    ASSERT_LE(static_cast<size_t>(fic.end() - at), fic.size());
    // Keeps the comparison below from reading past the end of the FIC.
    ASSERT_GE(static_cast<size_t>(fic.end() - at), f.fibs.size());
    EXPECT_TRUE(std::equal(f.fibs.begin(), f.fibs.end(), at));
    EXPECT_EQ(f.counts.damagedSkipped, 0u);
}

// Captures written here around the AF packets of basic.edi, one per UDP
// datagram, in the container and link forms a capture may take.
Bytes Le(uint64_t value, int bytes) {
    Bytes out;
    // Low byte first: 0xA1B2C3D4 comes out as D4 C3 B2 A1, the start of a little-endian capture.
    // The network headers below use PutBe instead.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// Wraps a payload in UDP and IP. The checksums stay 0, so these captures give their FIC only as
// long as the framer doesn't insist on them.
Bytes UdpIp(const Bytes &payload, bool ipv6) {
    Bytes udp;
    PutBe(&udp, 40000, 2);
    PutBe(&udp, 12000, 2);
    // The UDP length includes its own 8 bytes: 1644 for an AF packet of 1636.
    PutBe(&udp, payload.size() + 8, 2);
    PutBe(&udp, 0, 2);
    udp.insert(udp.end(), payload.begin(), payload.end());
    Bytes ip;
    if (ipv6) {
        PutBe(&ip, 0x60000000, 4);
        // IPv6 counts only what follows its 40-byte header, while the IPv4 length below includes
        // the header's 20 bytes: 1644 against 1664.
        PutBe(&ip, udp.size(), 2);
        ip.push_back(17);
        ip.push_back(64);
        ip.insert(ip.end(), 32, 0x01); // addresses
    } else {
        // Version 4 and a header of five 4-byte words, so without options.
        PutBe(&ip, 0x4500, 2);
        PutBe(&ip, udp.size() + 20, 2);
        PutBe(&ip, 0x00004000, 4); // DF
        ip.push_back(64);
        ip.push_back(17);
        PutBe(&ip, 0, 2);
        ip.insert(ip.end(), 8, 0x7F);
    }
    return Cat(ip, udp);
}

// The values are the link types as capture files store them and are written out as they are, so
// they can't be renumbered.
enum class Link { kEthernet = 1, kRaw = 101, kCooked = 113 };

// Puts the link header before the IP packet. Raw IP has none, so a reader must tell IPv4 from IPv6
// by the packet's first four bits.
Bytes LinkFrame(const Bytes &ip, Link link, bool ipv6) {
    Bytes frame;
    if (link == Link::kEthernet) {
        frame.insert(frame.end(), 12, 0x02);
        // The tag moves the real EtherType 4 bytes on, so the IP packet starts at byte 18 instead
        // of 14.
        PutBe(&frame, 0x8100, 2); // a VLAN tag
        PutBe(&frame, 7, 2);
        PutBe(&frame, ipv6 ? 0x86DD : 0x0800, 2);
    } else if (link == Link::kCooked) {
        // The Linux cooked header has 16 bytes, with the protocol in the last two.
        frame.insert(frame.end(), 14, 0x00);
        PutBe(&frame, ipv6 ? 0x86DD : 0x0800, 2);
    }
    return Cat(frame, ip);
}

// Writes a whole capture file with one record per packet, as pcap or, with ng, as pcapng. Frames
// longer than snap are cut as a capturing program would cut them.
Bytes Capture(const std::vector<Bytes> &packets, Link link, bool ipv6, bool ng, size_t snap = 65535) {
    Bytes out;
    if (!ng) {
        // The 24-byte file header: magic, version 2.4 (major in the low half), 8 zero bytes, snap
        // length and link type.
        out = Cat(Cat(Le(0xA1B2C3D4, 4), Le(0x00040002, 4)), Cat(Le(0, 8), Cat(Le(snap, 4), Le(uint32_t(link), 4))));
    } else {
        // A section header of 28 bytes whose section length is all ones, meaning not given. The
        // interface block after it is the only one, so packets can refer to interface 0 alone.
        // Each block repeats its length at its end.
        out = Cat(Cat(Le(0x0A0D0D0A, 4), Le(28, 4)), Cat(Cat(Le(0x1A2B3C4D, 4), Le(1, 4)), Cat(Le(~0ull, 8), Le(28, 4))));
        out = Cat(out, Cat(Cat(Le(1, 4), Le(20, 4)), Cat(Cat(Le(uint32_t(link), 4), Le(snap, 4)), Le(20, 4))));
    }
    for (const Bytes &packet : packets) {
        const Bytes frame = LinkFrame(UdpIp(packet, ipv6), link, ipv6);
        const size_t kept = std::min(frame.size(), snap);
        const Bytes data(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(kept));
        if (!ng) {
            // The record holds both the kept and the original length; a difference between them
            // shows that the datagram was cut.
            out = Cat(out, Cat(Cat(Le(1, 4), Le(2, 4)), Cat(Le(kept, 4), Le(frame.size(), 4))));
            out = Cat(out, data);
        } else {
            // Block data is padded to a multiple of 4, while the kept length stays exact. A frame
            // of 1702 bytes is padded to 1704, and with 28 bytes before it and 4 after, the block
            // has 1736.
            const size_t padded = (kept + 3) / 4 * 4;
            const size_t total = 32 + padded;
            out = Cat(out, Cat(Cat(Le(6, 4), Le(total, 4)), Cat(Cat(Le(0, 4), Le(0, 8)), Cat(Le(kept, 4), Le(frame.size(), 4)))));
            Bytes body = data;
            body.resize(padded, 0);
            out = Cat(Cat(out, body), Le(total, 4));
        }
    }
    return out;
}

TEST(Framers, CapturesOfAfPacketsInEveryFormGiveTheirFic) {
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const Bytes fic = ReadFile(CorpusPath("basic-edi.fic"));
    constexpr size_t kPacket = 1636;
    std::vector<Bytes> packets;
    for (size_t i = 0; i < 40; ++i) packets.push_back(Prefix(Bytes(edi.begin() + static_cast<ptrdiff_t>(i * kPacket), edi.end()), kPacket));
    const Bytes expected = Prefix(fic, 40 * 3 * kFib);
    struct Case {
        const char *what;
        Link link;
        bool ipv6;
        bool ng;
    };
    const Case cases[] = {
        {"pcap, Ethernet with VLAN, IPv4", Link::kEthernet, false, false},
        {"pcap, raw IP, IPv6", Link::kRaw, true, false},
        {"pcapng, Linux cooked, IPv4", Link::kCooked, false, true},
        {"pcapng, Ethernet with VLAN, IPv6", Link::kEthernet, true, true},
    };
    for (const Case &c : cases) {
        // 100000000 exceeds the size of the capture, so it arrives in one piece; 777 cuts headers
        // and datagrams at changing places.
        ExpectVariant({c.what, Capture(packets, c.link, c.ipv6, c.ng), kInputFormatPcap, expected, {}},
                      {100000000, 777});
    }
    // Datagrams are taken by the one rule live UDP follows too: an AF packet
    // with bytes after it in its datagram, and a change of transmission
    // mode, give their FIC.
    std::vector<Bytes> padded = packets;
    // The empty expected counts below mean that these 4 bytes are neither skipped nor logged.
    for (Bytes &p : padded) p.insert(p.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    ExpectVariant({"pcap, 4 bytes after each AF packet", Capture(padded, Link::kEthernet, false, false),
                   kInputFormatPcap, expected, {}},
                  {100000000});
    std::vector<Bytes> modes;
    Bytes modeFics;
    for (unsigned i = 0; i < 6; ++i) {
        DetiFields f;
        // Three packets of 3 FIBs, then three of 4, so the second change must start at FIB 9.
        f.mid = i < 3 ? 1 : 3;
        f.fct = i;
        f.fic = Pattern(i < 3 ? 96 : 128, i);
        modes.push_back(AfPacket(Concat({PtrItem(), DetiItem(f)}), static_cast<uint16_t>(i)));
        modeFics = Cat(modeFics, f.fic);
    }
    const Framed changed = Frame(Capture(modes, Link::kRaw, false, true), 100000000);
    EXPECT_EQ(changed.fibs, modeFics) << "mode I, then mode III";
    EXPECT_EQ(changed.counts.damagedSkipped, 0u);
    ASSERT_EQ(changed.changes.size(), 2u);
    EXPECT_EQ(changed.changes[1].fromFib, 9u);
    EXPECT_EQ(changed.changes[1].fibsPerFrame, 4u);

    // A pcapng packet block naming an interface the section never described
    // is skipped and counted; the packets around it still give their FIC.
    Bytes stray = Cat(Cat(Le(6, 4), Le(32, 4)), Cat(Cat(Le(5, 4), Le(0, 8)), Cat(Cat(Le(0, 4), Le(0, 4)), Le(32, 4))));
    const Bytes ng = Capture(packets, Link::kEthernet, false, true);
    const Framed malformed = Frame(Cat(ng, stray), 100000000);
    EXPECT_EQ(malformed.fibs, expected);
    EXPECT_EQ(malformed.counts.damagedSkipped, 1u);
    EXPECT_EQ(malformed.counts.bytesSkipped, 32u);
    EXPECT_NE(malformed.log.find("unknown interface"), std::string::npos) << malformed.log;

    // A snap length that cuts every datagram: each one is damaged.
    const Framed cut = Frame(Capture(packets, Link::kEthernet, false, false, 1000), 4096);
    EXPECT_EQ(cut.format, kInputFormatPcap);
    EXPECT_TRUE(cut.fibs.empty());
    EXPECT_EQ(cut.counts.damagedSkipped, 40u);
    EXPECT_NE(cut.log.find("snap length"), std::string::npos);
}

} // namespace
