// Reception end to end without hardware: the local rtl_tcp server puts DAB
// signals on air at two channels; the rtl_tcp source tunes to each in turn,
// the presence test tells what is there from 300 ms, and the receiver turns
// the samples into exactly the FIBs that were transmitted. An empty channel
// shows nothing.
#include "radio/band_channels.h"
#include "radio/dab_presence.h"
#include "radio/fic_decoder.h"
#include "radio/receiver.h"
#include "radio/rtl_tcp_source.h"
#include "support/iq_signal.h"
#include "support/rtl_tcp_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using radio::RtlTcpSource;
using rtl_tcp_test::Bytes;
using rtl_tcp_test::RtlTcpServer;

uint32_t Channel(const char *name) { return radio::FindBandChannel(name)->frequencyHz; }

// FIBs of random FIGs with a good CRC, distinct from one another.
Bytes RandomFibs(size_t count, uint32_t seed) {
    Bytes fibs(count * 32);
    for (size_t f = 0; f < count; ++f) {
        uint8_t *fib = &fibs[f * 32];
        for (int i = 0; i < 30; ++i) {
            seed = seed * 1664525u + 1013904223u;
            fib[i] = static_cast<uint8_t>(seed >> 24);
        }
        const uint16_t crc = radio::FibCrc(fib);
        fib[30] = static_cast<uint8_t>(crc >> 8);
        fib[31] = static_cast<uint8_t>(crc);
    }
    return fibs;
}

bool ReadFile(const std::string &path, Bytes *out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + got);
    std::fclose(f);
    return true;
}

struct Heard {
    radio::PresenceResult presence;
    std::vector<std::string> goodFibs; // CRC-good FIBs in the order received
    bool signalFound = false;
    int mode = 0;
};

void KeepGoodFib(void *context, const radio::FibOut &fib) {
    if (fib.crcOk) static_cast<Heard *>(context)->goodFibs.emplace_back(reinterpret_cast<const char *>(fib.fib), 32);
}

// Tunes (unless hz is 0: as opened), then listens for the given samples: the
// presence test on the first 300 ms, the receiver on all of them.
Heard Listen(RtlTcpSource &source, uint32_t hz, size_t samples) {
    Heard heard;
    std::string problem;
    if (hz != 0) {
        EXPECT_TRUE(source.Tune(hz, &problem)) << problem;
    }
    radio::DabPresenceDetector presence;
    radio::Receiver receiver(radio::ReceiverOptions{0, static_cast<double>(hz)});
    receiver.SetSink(KeepGoodFib, &heard);
    std::vector<std::complex<float>> chunk(32768);
    for (size_t got = 0; got < samples;) {
        RtlTcpSource::Status status;
        const size_t n = source.Read(chunk.data(), std::min(chunk.size(), samples - got), &status, &problem);
        if (status != RtlTcpSource::Status::kSamples) {
            ADD_FAILURE() << problem;
            break;
        }
        if (!presence.Full()) presence.Push(chunk.data(), n);
        receiver.Push(chunk.data(), n);
        got += n;
    }
    receiver.SetSink(nullptr, nullptr);
    heard.presence = presence.Decide();
    heard.signalFound = receiver.SignalFound();
    heard.mode = receiver.Figures().mode;
    return heard;
}

// Every FIB heard is one that was sent, and they follow one another as
// sent (the transmission loops, so the order wraps at its end).
void ExpectFibsAsSent(const Heard &heard, const Bytes &sent, size_t atLeast, const char *what) {
    std::map<std::string, size_t> place;
    for (size_t i = 0; i * 32 < sent.size(); ++i) place[std::string(reinterpret_cast<const char *>(&sent[i * 32]), 32)] = i;
    const size_t count = sent.size() / 32;
    EXPECT_GE(heard.goodFibs.size(), atLeast) << what;
    size_t inOrder = 0;
    for (size_t i = 0; i < heard.goodFibs.size(); ++i) {
        const auto found = place.find(heard.goodFibs[i]);
        ASSERT_NE(found, place.end()) << what << ": FIB " << i << " heard was never sent";
        if (i > 0 && (place[heard.goodFibs[i - 1]] + 1) % count == found->second) ++inOrder;
    }
    // A FIB lost now and then breaks the chain there, no more.
    EXPECT_GE(inOrder + 1, heard.goodFibs.size() * 95 / 100) << what;
}

TEST(RtlTcpReception, TwoChannelsOnAirAndOneEmpty) {
    // A mode II ensemble at 12C and a mode IV one at 11D, each transmission a
    // loop of whole frames (so the loop is seamless), 8-bit as a dongle gives.
    const Bytes fibs12C = RandomFibs(3 * 24, 1), fibs11D = RandomFibs(6 * 12, 2);
    RtlTcpServer server;
    server.Place(Channel("12C"), iq_signal::QuantiseU8(iq_signal::Modulate(2, fibs12C.data(), fibs12C.size() / 32, 5)));
    server.Place(Channel("11D"), iq_signal::QuantiseU8(iq_signal::Modulate(4, fibs11D.data(), fibs11D.size() / 32, 6)));

    radio::TunerSettings settings;
    settings.frequencyHz = Channel("12C");
    RtlTcpSource source;
    std::string problem;
    ASSERT_TRUE(source.Open({"127.0.0.1", server.Port()}, settings, {}, &problem)) << problem;

    const size_t second = radio::kDabSampleRate;
    const Heard at12C = Listen(source, 0, second);
    EXPECT_TRUE(at12C.presence.present);
    EXPECT_EQ(at12C.presence.mode, 2);
    EXPECT_TRUE(at12C.signalFound);
    EXPECT_EQ(at12C.mode, 2);
    ExpectFibsAsSent(at12C, fibs12C, 100, "12C"); // 125 FIBs a second in mode II

    const Heard at11D = Listen(source, Channel("11D"), second);
    EXPECT_TRUE(at11D.presence.present);
    EXPECT_EQ(at11D.presence.mode, 4);
    EXPECT_EQ(at11D.mode, 4);
    ExpectFibsAsSent(at11D, fibs11D, 100, "11D");

    const Heard at5A = Listen(source, Channel("5A"), second / 2);
    EXPECT_FALSE(at5A.presence.present);
    EXPECT_FALSE(at5A.signalFound);
    EXPECT_TRUE(at5A.goodFibs.empty());

    // The tunings went out as commands, in order.
    std::vector<uint32_t> tuned;
    for (const auto &c : server.Commands())
        if (c.command == 0x01) tuned.push_back(c.value);
    EXPECT_EQ(tuned, (std::vector<uint32_t>{Channel("12C"), Channel("11D"), Channel("5A")}));
}

TEST(RtlTcpReception, SharedRecordingServedAt12C) {
    const std::string dir = ENSCAN_SHARED_RADIO_DIR;
    Bytes iq, fic;
    if (!ReadFile(dir + "/basic-realistic.cu8", &iq) || !ReadFile(dir + "/basic-realistic.fic", &fic))
        GTEST_SKIP() << "no basic-realistic.cu8 and .fic in " << dir;
    RtlTcpServer server;
    server.Place(Channel("12C"), std::move(iq));
    radio::TunerSettings settings;
    settings.frequencyHz = Channel("12C");
    RtlTcpSource source;
    std::string problem;
    ASSERT_TRUE(source.Open({"127.0.0.1", server.Port()}, settings, {}, &problem)) << problem;
    // 1.5 s from 0.2 s in: a mode I frame every 96 ms, 12 FIBs each.
    const Heard heard = Listen(source, 0, 3 * radio::kDabSampleRate / 2);
    EXPECT_TRUE(heard.presence.present);
    EXPECT_EQ(heard.presence.mode, 1);
    EXPECT_EQ(heard.mode, 1);
    // The recording repeats FIBs (the same FIGs again), so the FIBs heard are
    // checked as one stretch: every FIB of the frames received, in order, as
    // the recording carries them.
    EXPECT_GE(heard.goodFibs.size(), 120u);
    std::string stretch, truth(fic.begin(), fic.end());
    for (const std::string &fib : heard.goodFibs) stretch += fib;
    const size_t at = truth.find(stretch);
    ASSERT_NE(at, std::string::npos) << "the FIBs heard are not a stretch of basic-realistic.fic";
    EXPECT_EQ(at % 32, 0u);
}

} // namespace
