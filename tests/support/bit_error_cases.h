// The reception-error variants of the corpus recordings the tests play: a
// recording, a bit error rate and the seed of the simulated driver's
// injector.
#pragma once

#include <cstdint>
#include <ostream>

struct BitErrorCase {
    const char *file;
    double bitErrorRate;
    uint32_t seed;
};

inline void PrintTo(const BitErrorCase &c, std::ostream *os) {
    *os << c.file << " at " << c.bitErrorRate << ", seed " << c.seed;
}

constexpr BitErrorCase kBitErrorCases[] = {
    {"basic.fic", 1e-4, 11},    {"basic.fic", 1e-3, 12},    {"basic.fic", 1e-2, 13},
    {"data.fic", 1e-4, 21},     {"data.fic", 1e-3, 22},     {"data.fic", 1e-2, 23},
    {"announce.fic", 1e-4, 31}, {"announce.fic", 1e-3, 32}, {"announce.fic", 1e-2, 33},
};
