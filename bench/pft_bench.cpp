// PFT reassembly of a minute of EDI (2500 AF packets of 16 fragments, FEC
// with RSk 205) as a UDP source or a pcap reader would push it:
//   PftReassembly/complete: every fragment there, in order;
//   PftReassembly/lost_3_of_16: three fragments of every packet lost and
//   the rest of each packet in shuffled order, so that every packet is
//   rebuilt by the Reed-Solomon decoder from 48 erasures per chunk.
// Items are AF packets; realtime_factor is the minute of broadcast over the
// time the reassembly took (a packet is a 24 ms frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "crc16.h"
#include "pft_reassembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPackets = 2500;
constexpr size_t kFragments = 16;
constexpr double kFrameSeconds = 0.024;

// The 3840 fragments (240 packets) of the test recording, from its pcap.
std::vector<Bytes> RecordedFragments() {
    std::ifstream in(std::string(ENSCAN_BENCH_DATA_DIR) + "/basic-pft.pcap", std::ios::binary);
    const Bytes pcap((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> fragments;
    for (size_t at = 24; at + 16 <= pcap.size();) {
        const size_t captured = pcap[at + 8] | pcap[at + 9] << 8 | pcap[at + 10] << 16 | size_t{pcap[at + 11]} << 24;
        const uint8_t *ip = &pcap[at + 16 + 14];
        at += 16 + captured;
        const uint8_t *udp = ip + (ip[0] & 0x0F) * 4;
        fragments.emplace_back(udp + 8, udp + (udp[4] << 8 | udp[5]));
    }
    return fragments;
}

// kPackets packets made of the recorded ones, with Pseq counting on.
std::vector<Bytes> Stream(size_t lost) {
    const std::vector<Bytes> recorded = RecordedFragments();
    std::vector<Bytes> stream;
    if (recorded.size() < kFragments) return stream;
    const size_t recordedPackets = recorded.size() / kFragments;
    std::mt19937 random(1);
    for (size_t p = 0; p < kPackets; ++p) {
        std::vector<Bytes> packet(recorded.begin() + static_cast<ptrdiff_t>((p % recordedPackets) * kFragments),
                                  recorded.begin() + static_cast<ptrdiff_t>((p % recordedPackets + 1) * kFragments));
        for (Bytes &f : packet) {
            f[2] = static_cast<uint8_t>(p >> 8);
            f[3] = static_cast<uint8_t>(p);
            const uint16_t crc = Crc16Ccitt(f.data(), 14);
            f[14] = static_cast<uint8_t>(crc >> 8);
            f[15] = static_cast<uint8_t>(crc);
        }
        if (lost != 0) {
            std::shuffle(packet.begin(), packet.end(), random);
            packet.resize(kFragments - lost);
        }
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

void PftReassembly(benchmark::State &state, size_t lost) {
    const std::vector<Bytes> stream = Stream(lost);
    if (stream.empty()) {
        state.SkipWithError("tests/data/corpus/basic-pft.pcap missing");
        return;
    }
    std::vector<std::vector<uint8_t>> packets;
    packets.reserve(kPackets);
    uint64_t recovered = 0;
    for (auto _ : state) {
        PftReassembler reassembler;
        packets.clear();
        for (const Bytes &f : stream) reassembler.Push(f.data(), f.size(), &packets);
        reassembler.Flush(&packets);
        recovered = reassembler.Stats().packetsRecovered;
        if (packets.size() != kPackets) {
            state.SkipWithError("packets were lost");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPackets * kFrameSeconds, benchmark::Counter::kIsRate);
    state.counters["recovered"] = static_cast<double>(recovered);
}

} // namespace

BENCHMARK_CAPTURE(PftReassembly, complete, size_t{0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PftReassembly, lost_3_of_16, size_t{3})->Unit(benchmark::kMillisecond);
