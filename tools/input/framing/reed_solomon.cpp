#include "framing/reed_solomon.h"

#include <array>
#include <cstring>

namespace {

constexpr int kFieldPoly = 0x11D;
constexpr int kFieldSize = 255;     // non-zero elements
constexpr int kCodewordBytes = 255; // of the full code
constexpr int kRoots = static_cast<int>(kRsParityBytes);

struct GaloisField {
    uint8_t exp[2 * kFieldSize]; // alpha^i, twice over so that sums of logs need no reduction
    uint8_t log[256];            // log[0] unused
    // mulRoot[j][x] = x * alpha^(j+1): the syndrome loop's multiplications.
    uint8_t mulRoot[kRoots][256];
    uint8_t generator[kRoots + 1]; // g(x), generator[0] the coefficient of x^48 (1)
    // alpha^i for i < 510, then zeros: with kLogOfZero as the log of 0, a
    // sum of two logs indexes the product with no test for zero.
    uint8_t expOrZero[1024];

    GaloisField() {
        int value = 1;
        for (int i = 0; i < kFieldSize; ++i) {
            exp[i] = static_cast<uint8_t>(value);
            exp[i + kFieldSize] = static_cast<uint8_t>(value);
            log[value] = static_cast<uint8_t>(i);
            value <<= 1;
            if (value & 0x100) value ^= kFieldPoly;
        }
        log[0] = 0;
        std::memset(expOrZero, 0, sizeof expOrZero);
        std::memcpy(expOrZero, exp, sizeof exp);
        for (int j = 0; j < kRoots; ++j)
            for (int x = 0; x < 256; ++x) mulRoot[j][x] = Mul(static_cast<uint8_t>(x), exp[j + 1]);
        // g(x) = (x + alpha^1)(x + alpha^2)...(x + alpha^48), highest power first.
        std::memset(generator, 0, sizeof generator);
        generator[0] = 1;
        for (int j = 1; j <= kRoots; ++j) {
            for (int i = j; i > 0; --i) generator[i] = generator[i] ^ Mul(generator[i - 1], exp[j]);
        }
    }

    uint8_t Mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        return exp[log[a] + log[b]];
    }
    uint8_t Div(uint8_t a, uint8_t b) const { // b != 0
        if (a == 0) return 0;
        return exp[log[a] + kFieldSize - log[b]];
    }
    // alpha^power for any power >= 0.
    uint8_t Power(int power) const { return exp[power % kFieldSize]; }
};

constexpr uint16_t kLogOfZero = 512;

const GaloisField &Field() {
    static const GaloisField field;
    return field;
}

// The logs of p's coefficients p[0] (x^0) .. p[degree], kLogOfZero for 0.
void Logs(const GaloisField &gf, const uint8_t *p, int degree, uint16_t *logs) {
    for (int i = 0; i <= degree; ++i) logs[i] = p[i] == 0 ? kLogOfZero : gf.log[p[i]];
}

// p(x) at x = alpha^logX (0 <= logX < 255), from the logs of its
// coefficients. The terms do not depend on each other, unlike Horner's
// rule, so they overlap in the processor: the erasure decoding of a PFT
// packet spends most of its time here.
uint8_t Evaluate(const GaloisField &gf, const uint16_t *logs, int degree, int logX) {
    uint8_t result = 0;
    int power = 0; // i * logX mod 255
    for (int i = 0; i <= degree; ++i) {
        result ^= gf.expOrZero[logs[i] + power];
        power += logX;
        if (power >= kFieldSize) power -= kFieldSize;
    }
    return result;
}

// Index in the full 255-byte code word of an offset into the shortened one.
int FullIndex(size_t offset, size_t dataSize) {
    return static_cast<int>(offset < dataSize ? offset : offset + (kRsMaxDataBytes - dataSize));
}

// The power of alpha that locates the byte at a full code word index
// (index 0 is the coefficient of x^254).
int LocatorPower(int fullIndex) {
    return kCodewordBytes - 1 - fullIndex;
}

// S_j = r(alpha^j), j = 1..48, of the full code word; the zero bytes of the
// shortening are skipped by one multiplication per root.
void Syndromes(const GaloisField &gf, const uint8_t *word, size_t dataSize, uint8_t *syndromes) {
    uint8_t s[kRoots] = {};
    const auto feed = [&](const uint8_t *bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t byte = bytes[i];
            for (int j = 0; j < kRoots; ++j) s[j] = static_cast<uint8_t>(gf.mulRoot[j][s[j]] ^ byte);
        }
    };
    feed(word, dataSize);
    const int zeros = static_cast<int>(kRsMaxDataBytes - dataSize);
    if (zeros > 0) {
        for (int j = 0; j < kRoots; ++j)
            if (s[j] != 0) s[j] = gf.exp[(gf.log[s[j]] + (j + 1) * zeros) % kFieldSize];
    }
    feed(word + dataSize, kRsParityBytes);
    std::memcpy(syndromes, s, sizeof s);
}

} // namespace

void RsEncode(const uint8_t *data, size_t dataSize, uint8_t *parity) {
    const GaloisField &gf = Field();
    // The remainder of data(x) * x^48 divided by g(x), by the shift register.
    uint8_t reg[kRoots] = {};
    for (size_t i = 0; i < dataSize; ++i) {
        const uint8_t feedback = static_cast<uint8_t>(data[i] ^ reg[0]);
        std::memmove(reg, reg + 1, kRoots - 1);
        reg[kRoots - 1] = 0;
        if (feedback != 0)
            for (int k = 0; k < kRoots; ++k) reg[k] ^= gf.Mul(feedback, gf.generator[k + 1]);
    }
    // The zero bytes of the shortening sit between data and parity: they
    // still pass through the register.
    for (size_t i = dataSize; i < kRsMaxDataBytes; ++i) {
        const uint8_t feedback = reg[0];
        std::memmove(reg, reg + 1, kRoots - 1);
        reg[kRoots - 1] = 0;
        if (feedback != 0)
            for (int k = 0; k < kRoots; ++k) reg[k] ^= gf.Mul(feedback, gf.generator[k + 1]);
    }
    std::memcpy(parity, reg, kRsParityBytes);
}

bool RsDecode(uint8_t *codeword, size_t dataSize, const uint16_t *erasures, size_t erasureCount) {
    if (codeword == nullptr || dataSize == 0 || dataSize > kRsMaxDataBytes) return false;
    if (erasureCount > kRsParityBytes || (erasureCount != 0 && erasures == nullptr)) return false;
    const size_t wordSize = dataSize + kRsParityBytes;
    const GaloisField &gf = Field();

    // Erased bytes count as zero; the decoder finds their values.
    bool erased[kCodewordBytes] = {};
    for (size_t k = 0; k < erasureCount; ++k) {
        if (erasures[k] >= wordSize || erased[erasures[k]]) return false;
        erased[erasures[k]] = true;
    }
    uint8_t saved[kRsParityBytes];
    for (size_t k = 0; k < erasureCount; ++k) {
        saved[k] = codeword[erasures[k]];
        codeword[erasures[k]] = 0;
    }
    const auto fail = [&] {
        for (size_t k = 0; k < erasureCount; ++k) codeword[erasures[k]] = saved[k];
        return false;
    };

    uint8_t syndrome[kRoots];
    Syndromes(gf, codeword, dataSize, syndrome);
    bool clean = true;
    for (uint8_t s : syndrome) clean = clean && s == 0;
    if (clean) return true; // the erased bytes were zero

    // Erasure locator Gamma(x) = prod (1 + X_k x), lowest power first.
    uint8_t lambda[kRoots + 1] = {1};
    const int erasedCount = static_cast<int>(erasureCount);
    for (int k = 0; k < erasedCount; ++k) {
        const int logX = LocatorPower(FullIndex(erasures[k], dataSize));
        for (int i = k + 1; i > 0; --i)
            if (lambda[i - 1] != 0) lambda[i] ^= gf.exp[gf.log[lambda[i - 1]] + logX];
    }

    // Berlekamp-Massey, started from the erasure locator, over the
    // syndromes the erasures left unused.
    uint8_t previous[kRoots + 1]; // B(x)
    std::memcpy(previous, lambda, sizeof lambda);
    int length = erasedCount; // L
    bool errorsFound = false;
    for (int r = erasedCount + 1; r <= kRoots; ++r) {
        uint8_t discrepancy = 0;
        for (int i = 0; i <= length && i < r; ++i) discrepancy ^= gf.Mul(lambda[i], syndrome[r - 1 - i]);
        // B(x) <- x B(x) in both branches but one.
        uint8_t shifted[kRoots + 1] = {};
        std::memcpy(shifted + 1, previous, kRoots);
        if (discrepancy == 0) {
            std::memcpy(previous, shifted, sizeof previous);
            continue;
        }
        errorsFound = true;
        uint8_t next[kRoots + 1];
        for (int i = 0; i <= kRoots; ++i) next[i] = lambda[i] ^ gf.Mul(discrepancy, shifted[i]);
        if (2 * length <= r + erasedCount - 1) {
            length = r + erasedCount - length;
            for (int i = 0; i <= kRoots; ++i) previous[i] = gf.Div(lambda[i], discrepancy);
        } else {
            std::memcpy(previous, shifted, sizeof previous);
        }
        std::memcpy(lambda, next, sizeof lambda);
    }
    int degree = kRoots;
    while (degree > 0 && lambda[degree] == 0) --degree;
    if (degree != length || degree == 0) return fail();
    uint16_t lambdaLogs[kRoots + 1];
    Logs(gf, lambda, degree, lambdaLogs);

    // Where the errors are: the erasures themselves when the syndromes
    // showed no errors beside them, else the roots of Lambda among the
    // positions the shortened word really has.
    int positions[kRoots];
    int found = 0;
    if (!errorsFound) {
        for (int k = 0; k < erasedCount; ++k) positions[found++] = FullIndex(erasures[k], dataSize);
    } else {
        for (size_t offset = 0; offset < wordSize; ++offset) {
            const int index = FullIndex(offset, dataSize);
            const int inverse = kFieldSize - LocatorPower(index); // log of X^-1
            if (Evaluate(gf, lambdaLogs, degree, inverse % kFieldSize) == 0) {
                if (found == degree) return fail();
                positions[found++] = index;
            }
        }
    }
    if (found != degree) return fail(); // roots in the shortening or outside the field

    // Omega(x) = S(x) Lambda(x) mod x^48.
    uint8_t omega[kRoots] = {};
    for (int i = 0; i < kRoots; ++i) {
        uint8_t sum = 0;
        for (int k = 0; k <= i && k <= degree; ++k) sum ^= gf.Mul(lambda[k], syndrome[i - k]);
        omega[i] = sum;
    }
    // Lambda'(x): the odd terms, one power down.
    uint8_t derivative[kRoots] = {};
    for (int i = 1; i <= degree; i += 2) derivative[i - 1] = lambda[i];

    uint16_t omegaLogs[kRoots];
    uint16_t derivativeLogs[kRoots];
    Logs(gf, omega, kRoots - 1, omegaLogs);
    Logs(gf, derivative, degree - 1, derivativeLogs);

    // Forney (first root alpha^1): Y = Omega(X^-1) / Lambda'(X^-1).
    uint8_t values[kRoots];
    for (int k = 0; k < found; ++k) {
        const int inverse = (kFieldSize - LocatorPower(positions[k])) % kFieldSize;
        const uint8_t denominator = Evaluate(gf, derivativeLogs, degree - 1, inverse);
        if (denominator == 0) return fail();
        values[k] = gf.Div(Evaluate(gf, omegaLogs, kRoots - 1, inverse), denominator);
    }
    for (int k = 0; k < found; ++k) {
        const int index = positions[k];
        const size_t offset = static_cast<size_t>(index) < dataSize ? static_cast<size_t>(index)
                                                                     : static_cast<size_t>(index) - (kRsMaxDataBytes - dataSize);
        codeword[offset] ^= values[k];
    }
    return true;
}
