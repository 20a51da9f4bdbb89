// The AF packet parser on the packets of basic.edi and on crafted and
// damaged packets.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/driver_support.h"
#include "framing/edi_af.h"

namespace {

using namespace driver_test;

// Parsing by fixed stride works on this recording because the first test checks that its size is a
// multiple of this number and that each packet reports this size.
constexpr size_t kBasicPacket = 1636; // every packet of basic.edi

// What one call of the parser gave back: its verdict, how many bytes it reported, and the FIC it
// filled in.
struct Parsed {
    AfResult result;
    size_t size;
    EdiFic fic;
};

// The size is clamped to the buffer, so the default SIZE_MAX means all of it and a smaller value
// cuts the input short. The size field starts at 12345, a value no test expects, so an expected 0
// or 1 proves that the parser wrote it.
Parsed Parse(const Bytes &bytes, size_t size = SIZE_MAX) {
    Parsed p{};
    p.size = 12345;
    p.result = ParseAfPacket(bytes.data(), std::min(size, bytes.size()), &p.size, &p.fic);
    return p;
}

// Copies the filled part of the buffer: 3 FIBs give 96 bytes, 4 give 128.
Bytes FicOf(const EdiFic &fic) { return Bytes(fic.fic, fic.fic + fic.fibCount * 32); }

TEST(EdiAf, EveryPacketOfTheRecordingCarriesTheFicOfTheSameRun) {
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const Bytes fic = ReadFile(CorpusPath("basic-edi.fic"));
    ASSERT_EQ(edi.size() % kBasicPacket, 0u);
    const size_t packets = edi.size() / kBasicPacket;
    ASSERT_GE(packets, 200u);
    ASSERT_GE(fic.size(), packets * 96);
    for (size_t i = 0; i < packets; ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        EdiFic got{};
        size_t size = 0;
        // The parser is handed all the bytes that remain, not one packet's worth, so it must take
        // the packet's end from the header.
        ASSERT_EQ(ParseAfPacket(edi.data() + i * kBasicPacket, edi.size() - i * kBasicPacket, &size, &got),
                  AfResult::kFic);
        EXPECT_EQ(size, kBasicPacket);
        EXPECT_EQ(got.transmissionMode, 1);
        // Checked before the comparison below, which reads 96 bytes, that is 3 FIBs of 32.
        ASSERT_EQ(got.fibCount, 3u);
        EXPECT_EQ(0, std::memcmp(got.fic, fic.data() + i * 96, 96));
    }
}

TEST(EdiAf, AnIncompletePacketAsksForMoreAndSaysHowMuchOnceItsHeaderIsKnown) {
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    // The AF header takes 10 bytes (sync 2, LEN 4, SEQ 2, AR 1, PT 1). With fewer the reported
    // size stays 0, meaning not known yet.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{9}}) {
        const Parsed p = Parse(edi, size);
        EXPECT_EQ(p.result, AfResult::kNeedMore) << size;
        EXPECT_EQ(p.size, 0u) << size;
    }
    // From 10 bytes on the whole size is known: 10 of header, LEN 1624 and 2 of CRC make 1636.
    for (size_t size : {size_t{10}, size_t{11}, size_t{800}, kBasicPacket - 1}) {
        const Parsed p = Parse(edi, size);
        EXPECT_EQ(p.result, AfResult::kNeedMore) << size;
        EXPECT_EQ(p.size, kBasicPacket) << size;
    }
}

// After a failed check LEN can't be relied on, so the parser reports a single byte and its caller
// can look for the next packet from there.
TEST(EdiAf, DamagedPacketsAreBadAndGiveUpOneByte) {
    const Bytes edi = ReadFile(CorpusPath("basic.edi"));
    const Bytes good(edi.begin(), edi.begin() + kBasicPacket);
    struct Case {
        const char *what;
        size_t offset;
        uint8_t value;
    };
    // Each case overwrites one byte. LEN is 0x00000658, so 0x59 and 0x57 in its low byte move the
    // place where the CRC is read by one. The cases with an XOR differ from the good byte whatever
    // it holds.
    const Case cases[] = {
        {"first sync byte", 0, 'B'},
        {"second sync byte", 1, 'G'},
        {"LEN beyond any frame", 2, 0x01},
        {"LEN one byte longer", 5, 0x59},
        {"LEN one byte shorter", 5, 0x57},
        {"no CRC flag", 8, 0x10},
        {"major revision 2", 8, 0xA0},
        {"a bit of the FIC", 300, static_cast<uint8_t>(good[300] ^ 0x04)},
        {"a bit of SEQ", 7, static_cast<uint8_t>(good[7] ^ 0x80)},
        {"the CRC", kBasicPacket - 1, static_cast<uint8_t>(good[kBasicPacket - 1] ^ 0x01)},
    };
    for (const Case &c : cases) {
        Bytes damaged = edi; // the next packet follows, as in a stream
        // Two good packets stay behind the damaged one, so a LEN that is one too long finds enough
        // bytes and is judged bad instead of asking for more.
        damaged.resize(3 * kBasicPacket);
        damaged[c.offset] = c.value;
        const Parsed p = Parse(damaged);
        EXPECT_EQ(p.result, AfResult::kBad) << c.what;
        EXPECT_EQ(p.size, 1u) << c.what;
    }
    // Even a first byte alone is judged.
    EXPECT_EQ(Parse(Bytes{'x'}).result, AfResult::kBad);
}

TEST(EdiAf, CraftedPacketsFollowTheirDetiFlags) {
    const Bytes fic96 = Pattern(96, 1);
    const Bytes fic128 = Pattern(128, 2);
    struct Case {
        const char *what;
        Bytes payload;
        AfResult result;
        int mode;
        Bytes fic;
    };
    const auto deti = [](bool atstf, bool ficf, bool rfudf, unsigned mid, const Bytes &fic) {
        DetiFields f;
        f.atstf = atstf;
        f.ficf = ficf;
        f.rfudf = rfudf;
        f.mid = mid;
        f.fic = fic;
        return DetiItem(f);
    };
    // The 101 bits of xyzw fill 13 bytes, so an item's length must be rounded up to whole bytes to
    // find the next item. Seven bytes of padding are one short of the 8 an item's name and length
    // need.
    const Case cases[] = {
        {"mode I", Concat({PtrItem(), deti(false, true, false, 1, fic96)}), AfResult::kFic, 1, fic96},
        {"mode II with time stamp", Concat({PtrItem(), deti(true, true, false, 2, fic96)}), AfResult::kFic, 2, fic96},
        {"mode III, 4 FIBs, RFUD", Concat({PtrItem(), deti(false, true, true, 3, fic128)}), AfResult::kFic, 3, fic128},
        {"mode IV is MID 0", Concat({PtrItem(), deti(true, true, true, 0, fic96)}), AfResult::kFic, 4, fic96},
        {"no *ptr", deti(false, true, false, 1, fic96), AfResult::kFic, 1, fic96},
        {"unknown items and *dmy around it",
         Concat({PtrItem(), TagItem("xyzw", Pattern(13, 3), 101), TagItem("*dmy", Bytes(40)),
                 deti(false, true, false, 1, fic96), TagItem("est1", Pattern(200, 4))}),
         AfResult::kFic, 1, fic96},
        {"seven bytes of padding", Concat({PtrItem(), deti(false, true, false, 1, fic96), Bytes(7)}), AfResult::kFic, 1,
         fic96},
        {"FICF 0", Concat({PtrItem(), deti(false, false, false, 1, {})}), AfResult::kNoFic, 0, {}},
        {"no deti", Concat({PtrItem(), TagItem("est1", Pattern(24, 5))}), AfResult::kNoFic, 0, {}},
        {"another protocol", Concat({PtrItem("XYZW"), deti(false, true, false, 1, fic96)}), AfResult::kNoFic, 0, {}},
        {"empty payload", {}, AfResult::kNoFic, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes packet = AfPacket(c.payload, 7);
        const Parsed p = Parse(packet);
        EXPECT_EQ(p.result, c.result);
        // A packet without FIC is still consumed whole, so the reader goes on at the next one.
        EXPECT_EQ(p.size, packet.size());
        if (c.result != AfResult::kFic) continue;
        EXPECT_EQ(p.fic.transmissionMode, c.mode);
        EXPECT_EQ(FicOf(p.fic), c.fic);
    }
}

TEST(EdiAf, OtherPacketTypesAreGoodWithoutFic) {
    const Bytes packet = AfPacket(Pattern(50, 6), 1, 0x90, 'X');
    const Parsed p = Parse(packet);
    EXPECT_EQ(p.result, AfResult::kNoFic);
    EXPECT_EQ(p.size, packet.size());
}

// The CRC holds here, so the packet's bounds can be relied on: the result is bad, but the size
// reported is the whole packet, not one byte.
TEST(EdiAf, MalformedItemsInAGoodPacketSkipThePacketWhole) {
    DetiFields mode1;
    mode1.fic = Pattern(96, 1);
    Bytes detiTooLong = DetiItem(mode1);
    detiTooLong.push_back(0);
    // Byte 7 is the low byte of the item's length in bits. The value grows from 102 to 103 bytes,
    // 816 to 824 bits, so 0x30 becomes 0x38 without a carry.
    detiTooLong[7] += 8; // one byte more than the flags say
    DetiFields mode3 = mode1; // 96 bytes where MID 3 needs 128
    mode3.mid = 3;
    const Bytes cases[] = {
        Concat({PtrItem(), detiTooLong}),
        Concat({PtrItem(), DetiItem(mode3)}),
        Concat({PtrItem(), TagItem("est1", Pattern(30, 1), 30 * 8 + 8)}), // longer than the payload
        Concat({TagItem("*ptr", Bytes{'D', 'E'})}),
        Concat({PtrItem(), TagItem("deti", Bytes{0x40, 0, 0xFF}, 20)}),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Bytes packet = AfPacket(cases[i]);
        const Parsed p = Parse(packet);
        EXPECT_EQ(p.result, AfResult::kBad) << i;
        EXPECT_EQ(p.size, packet.size()) << i;
    }
}

} // namespace
