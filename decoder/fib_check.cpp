// The FIB CRC: CRC-16 with generator x^16 + x^12 + x^5 + 1, register preset
// to all ones, bits taken most significant first over bytes 0-29; bytes
// 30-31 carry the ones' complement of the register, high byte first.
#include <array>
#include <atomic>

#include "decoder/fib.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ENSCAN_FIB_CRC_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr uint16_t kPreset = 0xFFFF;
constexpr uint32_t kFIBDataBytes = 30;
constexpr unsigned kSlices = 8;

// kCrcTables[0][b]: the register after shifting the eight bits of b, high
// bit first, through a zero register. kCrcTables[k][b]: the same followed by
// k zero bytes. The register is linear in its input, so eight bytes cost
// eight independent lookups instead of a chain of 64 register steps
// (slicing by eight); the register itself only meets the first two bytes.
using CrcTables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        uint16_t r = static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ kPolynomial : r << 1);
        t[0][b] = r;
    }
    for (unsigned k = 1; k < kSlices; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            const uint16_t prev = t[k - 1][b];
            t[k][b] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

inline uint16_t CrcByte(uint16_t r, uint8_t byte) {
    return static_cast<uint16_t>((r << 8) ^ kCrcTables[0][(r >> 8) ^ byte]);
}

// N bytes (2 to 8) at once: byte k is looked up with N - 1 - k zero bytes
// behind it, the register folded into the first two.
template <unsigned N>
inline uint16_t CrcBytes(uint16_t r, const uint8_t *p) {
    static_assert(N >= 2 && N <= kSlices);
    uint16_t acc = static_cast<uint16_t>(kCrcTables[N - 1][(r >> 8) ^ p[0]] ^
                                         kCrcTables[N - 2][(r & 0xFF) ^ p[1]]);
    for (unsigned k = 2; k < N; ++k) acc = static_cast<uint16_t>(acc ^ kCrcTables[N - 1 - k][p[k]]);
    return acc;
}

// The 30 bytes of a FIB's data field by table: 8 + 8 + 8 + 6.
inline uint16_t FIBDataCrcRegisterByTable(const uint8_t *fib) {
    static_assert(kFIBDataBytes == 3 * 8 + 6);
    uint16_t r = kPreset;
    r = CrcBytes<8>(r, fib);
    r = CrcBytes<8>(r, fib + 8);
    r = CrcBytes<8>(r, fib + 16);
    return CrcBytes<6>(r, fib + 24);
}

#if defined(ENSCAN_FIB_CRC_CLMUL)

// The same register by carry-less multiplication, on processors that have
// it. With the data field as a polynomial M of degree below 240 (byte 0
// bit 7 the highest term), the register is (M x^16 + 0xFFFF x^240) mod P,
// P = x^16 + x^12 + x^5 + 1.
//
// M x^16 is the 32 bytes of the FIB with bytes 30-31 taken as zero: two
// 128-bit halves A (bytes 0-15) and C (bytes 16-31), big-endian, so
// M x^16 = A.hi x^192 + A.lo x^128 + C.hi x^64 + C.lo. Multiplying each
// 64-bit piece by x^n mod P (16 bits) leaves a value U of degree below 80
// with U = M x^16 mod P, and Barrett reduction takes it to 16 bits:
// q = floor(U / P) = U1 + floor(U1 mu' / x^64), U1 = floor(U / x^16),
// mu = floor(x^80 / P) = x^64 + mu'; U mod P = low 16 bits of U + q (P - x^16).

constexpr uint16_t kPolynomialLow = kPolynomial; // P without its x^16 term

// x^e mod P.
constexpr uint16_t XPowModP(unsigned e) {
    uint32_t r = 1;
    for (unsigned i = 0; i < e; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x10000u | kPolynomialLow;
    }
    return static_cast<uint16_t>(r);
}

// floor(x^80 / P) without its x^64 term, by long division: the quotient
// bits are the ones that leave the 17-bit window.
constexpr uint64_t BarrettMuLow() {
    uint32_t r = 0;
    uint64_t q = 0;
    for (unsigned i = 0; i <= 80; ++i) {
        r = (r << 1) | (i == 0 ? 1u : 0u); // the dividend: x^80, a one and 80 zeros
        const bool bit = (r & 0x10000) != 0;
        if (bit) r ^= 0x10000u | kPolynomialLow;
        q = (q << 1) | (bit ? 1u : 0u);
    }
    return q;
}

// 0xFFFF x^240 mod P: the preset's share of the register.
constexpr uint16_t PresetShare() {
    uint16_t r = 0;
    for (unsigned j = 0; j < 16; ++j) r = static_cast<uint16_t>(r ^ XPowModP(240 + j));
    return r;
}

constexpr uint16_t kX64 = XPowModP(64), kX128 = XPowModP(128), kX192 = XPowModP(192);
constexpr uint64_t kMuLow = BarrettMuLow();
constexpr uint16_t kPresetShare = PresetShare();

#if defined(__i386__)
// A 32-bit Windows thread may enter with a stack aligned to 4 bytes only.
#define ENSCAN_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ENSCAN_ALIGN_STACK
#endif

__attribute__((target("pclmul,ssse3"))) ENSCAN_ALIGN_STACK uint16_t
FIBDataCrcRegisterByClmul(const uint8_t *fib) {
    // Byte reversal into big-endian order; for C, bytes 30-31 become zero.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i reverseDropCrc =
        _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -128, -128);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(fib)), reverse);
    const __m128i c =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(fib + 16)), reverseDropCrc);
    const __m128i kA = _mm_set_epi32(0, kX192, 0, kX128);                 // hi: x^192, lo: x^128
    const __m128i kC = _mm_set_epi32(static_cast<int>(kMuLow >> 32), static_cast<int>(kMuLow), 0,
                                     kX64);                               // hi: mu', lo: x^64
    const __m128i kP = _mm_set_epi32(0, 0, 0, kPolynomialLow);

    __m128i u = _mm_xor_si128(_mm_clmulepi64_si128(a, kA, 0x11), _mm_clmulepi64_si128(a, kA, 0x00));
    u = _mm_xor_si128(u, _mm_clmulepi64_si128(c, kC, 0x01));
    u = _mm_xor_si128(u, _mm_move_epi64(c));

    const __m128i u1 = _mm_srli_si128(u, 2); // floor(U / x^16), 64 bits
    const __m128i q = _mm_xor_si128(u1, _mm_srli_si128(_mm_clmulepi64_si128(u1, kC, 0x10), 8));
    const __m128i r = _mm_xor_si128(u, _mm_clmulepi64_si128(q, kP, 0x00));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(r) ^ kPresetShare);
}

// -1 until the processor has been asked; then 1 when it multiplies
// without carry (and has the byte shuffle), else 0.
std::atomic<int> g_clmul{-1};

__attribute__((noinline)) int AskForClmul() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const int have = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (ecx & bit_SSSE3);
    g_clmul.store(have, std::memory_order_relaxed);
    return have;
}

__attribute__((always_inline)) inline bool HaveClmul() {
    const int have = g_clmul.load(std::memory_order_relaxed);
    return (have < 0 ? AskForClmul() : have) != 0;
}

#endif

// The register over the 30 data bytes of a whole 32-byte FIB (the
// multiplying path reads bytes 30-31 too, and ignores them).
inline uint16_t FIBDataCrcRegister(const uint8_t *fib) {
#if defined(ENSCAN_FIB_CRC_CLMUL)
    if (HaveClmul()) return FIBDataCrcRegisterByClmul(fib);
#endif
    return FIBDataCrcRegisterByTable(fib);
}

} // namespace

// Only n bytes may be read here, so the table does the work.
uint16_t FIBCrcRegister(const uint8_t *bytes, uint32_t n) {
    if (n == kFIBDataBytes) return FIBDataCrcRegisterByTable(bytes);
    uint16_t r = kPreset;
    uint32_t i = 0;
    for (; i + kSlices <= n; i += kSlices) r = CrcBytes<kSlices>(r, bytes + i);
    for (; i < n; ++i) r = CrcByte(r, bytes[i]);
    return r;
}

uint8_t CheckFIBCrc(const uint8_t *fib, uint32_t *crcHistory) {
    const uint16_t expected = static_cast<uint16_t>(~FIBDataCrcRegister(fib));
    const bool good = fib[30] == (expected >> 8) && fib[31] == (expected & 0xFF);
    *crcHistory = (*crcHistory << 1) | (good ? 1u : 0u);
    return good ? 0 : 1;
}

void FIBStoreCrc(uint8_t *fib) {
    const uint16_t crc = static_cast<uint16_t>(~FIBDataCrcRegister(fib));
    fib[30] = static_cast<uint8_t>(crc >> 8);
    fib[31] = static_cast<uint8_t>(crc);
}
