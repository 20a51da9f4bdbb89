// Counting the FIGs of a stream, for the benchmark reports.
#include "ensemble_generator.h"

#include <cstddef>

namespace bench {

namespace {
constexpr size_t kFib = 32;
constexpr unsigned kFibDataBytes = 30; // the CRC follows
} // namespace

std::vector<unsigned> CountFigs(const std::vector<uint8_t> &fic) {
    std::vector<unsigned> counts(64, 0);
    for (size_t off = 0; off + kFib <= fic.size(); off += kFib) {
        const uint8_t *f = fic.data() + off;
        for (unsigned i = 0; i < 29 && f[i] != 0xFF;) {
            const unsigned type = f[i] >> 5, len = f[i] & 0x1F;
            if (type <= 1 && len > 0 && i + 1 < kFibDataBytes)
                ++counts[type * 32 + (type == 0 ? (f[i + 1] & 0x1F) : (f[i + 1] & 0x07))];
            i += len + 1;
        }
    }
    return counts;
}

} // namespace bench
