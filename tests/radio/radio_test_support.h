// Shared pieces of the radio tests: reading u8 IQ recordings and FIC truth files, running a Receiver over
// samples, and an FIC encoder (energy dispersal, convolutional code, puncturing) that turns truth FIBs
// into the channel bits a correct demapper must produce.
#pragma once

#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "radio/receiver.h"

namespace radio_test {

inline std::string SharedRadioDir() { return ENSCAN_SHARED_RADIO_DIR; }
inline std::string RepoRadioDir() { return std::string(ENSCAN_TEST_DATA_DIR) + "/radio"; }

inline bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
  std::fclose(f);
  return true;
}

// u8 interleaved I, Q as (u - 127.5) / 128.
inline std::vector<std::complex<float>> ToComplex(const std::vector<uint8_t>& bytes) {
  std::vector<std::complex<float>> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = {(bytes[2 * i] - 127.5f) / 128.0f, (bytes[2 * i + 1] - 127.5f) / 128.0f};
  return samples;
}

struct Collected {
  std::vector<uint8_t> fibs;  // 32 bytes each, in the order delivered
  std::vector<bool> crc;
  std::vector<radio::FibOut> meta;
  std::vector<std::vector<int8_t>> blocks;
  std::vector<uint64_t> blockFrames;
};

inline void CollectFib(void* context, const radio::FibOut& fib) {
  auto* c = static_cast<Collected*>(context);
  c->fibs.insert(c->fibs.end(), fib.fib, fib.fib + 32);
  c->crc.push_back(fib.crcOk);
  c->meta.push_back(fib);
}

inline void CollectBlock(void* context, const radio::FicBlockOut& block) {
  auto* c = static_cast<Collected*>(context);
  c->blocks.emplace_back(block.soft, block.soft + block.blockBits);
  c->blockFrames.push_back(block.frame);
}

// Pushes the samples in chunks of `chunk` and collects what comes out.
inline Collected Run(radio::Receiver& receiver, const std::vector<std::complex<float>>& samples, size_t chunk,
                     bool keepBlocks = true) {
  Collected c;
  receiver.SetSink(CollectFib, &c);
  if (keepBlocks) receiver.SetFicBlockSink(CollectBlock, &c);
  for (size_t at = 0; at < samples.size(); at += chunk)
    receiver.Push(samples.data() + at, std::min(chunk, samples.size() - at));
  receiver.SetSink(nullptr, nullptr);
  receiver.SetFicBlockSink(nullptr, nullptr);
  return c;
}

// ---- the transmitter's FIC coding, for comparing channel bits ----

inline std::vector<uint8_t> EncodeFicBlock(const uint8_t* fibs, int fibCount) {
  const int infoBits = fibCount * 256;
  std::vector<uint8_t> info(static_cast<size_t>(infoBits));
  unsigned prbs = 0x1FF;
  for (int i = 0; i < infoBits; ++i) {
    const unsigned out = ((prbs >> 8) ^ (prbs >> 4)) & 1;  // stages 9 and 5
    prbs = ((prbs << 1) | out) & 0x1FF;
    info[static_cast<size_t>(i)] = static_cast<uint8_t>(((fibs[i / 8] >> (7 - i % 8)) & 1) ^ out);
  }
  std::vector<uint8_t> mother;
  unsigned reg = 0;
  static const unsigned kGenerators[4] = {0133, 0171, 0145, 0133};
  for (int i = 0; i < infoBits + 6; ++i) {
    const unsigned a = i < infoBits ? info[static_cast<size_t>(i)] : 0;
    reg = (reg >> 1) | (a << 6);
    for (unsigned g : kGenerators) mother.push_back(static_cast<uint8_t>(__builtin_popcount(reg & g) & 1));
  }
  const uint32_t pi16 = 0xEEEEEEEE, pi15 = 0xEEEEEEEC;
  const int sixteen = fibCount == 4 ? 29 : 21;
  std::vector<uint8_t> kept;
  size_t at = 0;
  for (int block = 0; block < sixteen + 3; ++block) {
    const uint32_t vector = block < sixteen ? pi16 : pi15;
    for (int rep = 0; rep < 4; ++rep)
      for (int b = 0; b < 32; ++b, ++at)
        if ((vector >> (31 - b)) & 1) kept.push_back(mother[at]);
  }
  const uint32_t tail = 0xCCCCCC;
  for (int b = 0; b < 24; ++b, ++at)
    if ((tail >> (23 - b)) & 1) kept.push_back(mother[at]);
  return kept;
}

}  // namespace radio_test
