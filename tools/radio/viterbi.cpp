// The FIC's Viterbi decoder: a scalar reference kernel and an SSE2 kernel.
//
// The scalar kernel labels a state with the last six input bits, the newest
// in bit 5, and keeps 32-bit metrics. The vector kernel labels a state the
// other way round (newest in bit 0), so that the two predecessors of new
// states 2i and 2i+1 are old states i and i+32: contiguous vectors in, one
// interleave out. Both maximise the correlation metric and, on a tie, keep
// the predecessor whose oldest bit is 0, so their decisions are the same.
#include "radio/viterbi.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define RADIO_VITERBI_X86 1
#endif

namespace radio {
namespace {

constexpr uint8_t kGenerators[4] = {0x5B, 0x79, 0x65, 0x5B}; // 133 171 145 133 octal

constexpr int Parity(unsigned v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return static_cast<int>(v & 1u);
}

constexpr unsigned Reverse7(unsigned v) {
    unsigned r = 0;
    for (int i = 0; i < 7; ++i) {
        if (v & (1u << i)) r |= 1u << (6 - i);
    }
    return r;
}

// Expected outputs of register value r (bit 6 = current input, bit 0 = the
// input six steps back) as a 4-bit code, bit m = output x_m.
struct OutputTable {
    uint8_t code[128];
};
constexpr OutputTable MakeOutputTable() {
    OutputTable t{};
    for (unsigned r = 0; r < 128; ++r) {
        unsigned c = 0;
        for (int m = 0; m < 4; ++m) c |= static_cast<unsigned>(Parity(r & kGenerators[m])) << m;
        t.code[r] = static_cast<uint8_t>(c);
    }
    return t;
}
constexpr OutputTable kOutputs = MakeOutputTable();

void PackBits(const uint8_t *bits, int count, uint8_t *bytes) {
    for (int i = 0; i < count / 8; ++i) {
        unsigned b = 0;
        for (int k = 0; k < 8; ++k) b = (b << 1) | bits[i * 8 + k];
        bytes[i] = static_cast<uint8_t>(b);
    }
}

} // namespace

void ViterbiDecodeScalar(const int8_t *soft, int steps, uint64_t *decisions, uint8_t *bytes) {
    constexpr int32_t kUnreached = -(1 << 29); // far below any path, far from overflow
    int32_t metric[64];
    int32_t next[64];
    for (int32_t &m : metric) m = kUnreached;
    metric[0] = 0;
    for (int t = 0; t < steps; ++t) {
        const int8_t *x = soft + 4 * t;
        int32_t branch[16];
        for (int c = 0; c < 16; ++c) {
            int32_t sum = 0;
            for (int m = 0; m < 4; ++m) sum += (c >> m & 1) ? -x[m] : x[m];
            branch[c] = sum;
        }
        uint64_t decided = 0;
        for (int s = 0; s < 64; ++s) {
            const int p0 = (2 * s) & 63;
            const int32_t via0 = metric[p0] + branch[kOutputs.code[2 * s]];
            const int32_t via1 = metric[p0 | 1] + branch[kOutputs.code[2 * s + 1]];
            if (via1 > via0) {
                next[s] = via1;
                decided |= uint64_t{1} << s;
            } else {
                next[s] = via0;
            }
        }
        decisions[t] = decided;
        std::memcpy(metric, next, sizeof metric);
    }
    // The tail leaves the encoder in state 0: trace back from there.
    uint8_t bits[kViterbiMaxSteps];
    int state = 0;
    for (int t = steps - 1; t >= 0; --t) {
        bits[t] = static_cast<uint8_t>(state >> 5);
        const int b = static_cast<int>(decisions[t] >> state & 1);
        state = ((2 * state) & 63) | b;
    }
    PackBits(bits, steps - kViterbiTailBits, bytes);
}

#if RADIO_VITERBI_X86

namespace {

// Sign (+1 for an expected 0, -1 for a 1) of output m for butterfly i
// (old state i, input 0) in the reversed labelling: register R = 2i with
// the generators bit-reversed. x3 repeats x0, so three rows serve.
struct ButterflySigns {
    int16_t sign[3][32];
};
constexpr ButterflySigns MakeButterflySigns() {
    ButterflySigns s{};
    for (int m = 0; m < 3; ++m) {
        const unsigned g = Reverse7(kGenerators[m]);
        for (unsigned i = 0; i < 32; ++i) s.sign[m][i] = static_cast<int16_t>(1 - 2 * Parity((2 * i) & g));
    }
    return s;
}
constexpr ButterflySigns kButterflySigns = MakeButterflySigns();

#if defined(__i386__)
// 32-bit Windows only promises a 4-byte aligned stack; SSE spills need 16.
#define RADIO_SSE2_FUNCTION __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define RADIO_SSE2_FUNCTION
#endif

RADIO_SSE2_FUNCTION void ForwardSse2(const int8_t *soft, int steps, uint64_t *decisions) {
    __m128i sign[3][4];
    for (int m = 0; m < 3; ++m) {
        for (int g = 0; g < 4; ++g) {
            sign[m][g] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&kButterflySigns.sign[m][8 * g]));
        }
    }
    // Unreached states start 16000 down: more than the 6 steps x 1016 a
    // path from state 0 can lose before every state is reached, and far
    // enough from -32768 that nothing reached ever saturates (metrics stay
    // within about 10200 of state 0's, renormalised every 8 steps).
    __m128i metric[8];
    for (__m128i &v : metric) v = _mm_set1_epi16(-16000);
    metric[0] = _mm_insert_epi16(metric[0], 0, 0);

    for (int t = 0; t < steps; ++t) {
        const int8_t *x = soft + 4 * t;
        const __m128i a = _mm_set1_epi16(static_cast<int16_t>(x[0] + x[3]));
        const __m128i b = _mm_set1_epi16(x[1]);
        const __m128i c = _mm_set1_epi16(x[2]);
        __m128i next[8];
        uint64_t decided = 0;
        for (int g = 0; g < 4; ++g) {
            const __m128i branch =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, sign[0][g]), _mm_mullo_epi16(b, sign[1][g])),
                              _mm_mullo_epi16(c, sign[2][g]));
            const __m128i low = metric[g];      // old states i (oldest bit 0)
            const __m128i high = metric[g + 4]; // old states i + 32 (oldest bit 1)
            const __m128i low0 = _mm_adds_epi16(low, branch);
            const __m128i high0 = _mm_subs_epi16(high, branch);
            const __m128i low1 = _mm_subs_epi16(low, branch);
            const __m128i high1 = _mm_adds_epi16(high, branch);
            const __m128i even = _mm_max_epi16(low0, high0); // new states 2i
            const __m128i odd = _mm_max_epi16(low1, high1);  // new states 2i + 1
            const __m128i evenTook = _mm_cmpgt_epi16(high0, low0);
            const __m128i oddTook = _mm_cmpgt_epi16(high1, low1);
            next[2 * g] = _mm_unpacklo_epi16(even, odd);
            next[2 * g + 1] = _mm_unpackhi_epi16(even, odd);
            const __m128i took =
                _mm_packs_epi16(_mm_unpacklo_epi16(evenTook, oddTook), _mm_unpackhi_epi16(evenTook, oddTook));
            decided |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(took))) << (16 * g);
        }
        decisions[t] = decided;
        if ((t & 7) == 7) {
            const __m128i zero = _mm_shufflelo_epi16(next[0], 0);
            const __m128i base = _mm_unpacklo_epi64(zero, zero);
            for (int k = 0; k < 8; ++k) metric[k] = _mm_subs_epi16(next[k], base);
        } else {
            for (int k = 0; k < 8; ++k) metric[k] = next[k];
        }
    }
}

bool DetectSse2() {
#if defined(__SSE2__)
    return true;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#endif
}

} // namespace

bool ViterbiVectorAvailable() {
    static const bool available = DetectSse2();
    return available;
}

void ViterbiDecodeVector(const int8_t *soft, int steps, uint64_t *decisions, uint8_t *bytes) {
    if (!ViterbiVectorAvailable()) {
        ViterbiDecodeScalar(soft, steps, decisions, bytes);
        return;
    }
    ForwardSse2(soft, steps, decisions);
    // Reversed labelling: a decision bit set means the predecessor's oldest
    // bit (bit 5) is 1; the input of a step is the new state's bit 0.
    uint8_t bits[kViterbiMaxSteps];
    unsigned state = 0;
    for (int t = steps - 1; t >= 0; --t) {
        bits[t] = static_cast<uint8_t>(state & 1u);
        const unsigned d = static_cast<unsigned>(decisions[t] >> state & 1u);
        state = (state >> 1) | (d << 5);
    }
    PackBits(bits, steps - kViterbiTailBits, bytes);
}

#else // no x86: the scalar kernel serves for both

bool ViterbiVectorAvailable() { return false; }

void ViterbiDecodeVector(const int8_t *soft, int steps, uint64_t *decisions, uint8_t *bytes) {
    ViterbiDecodeScalar(soft, steps, decisions, bytes);
}

#endif

} // namespace radio
