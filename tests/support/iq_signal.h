// Test signals for the radio front end, deterministic from a seed: a small
// DAB transmitter (FIC coded from given FIBs, MSC filled with random QPSK,
// every transmission mode) and the impairments of a real channel and
// dongle (noise at an in-band SNR, carrier and sample-rate offsets, echoes,
// DC offset, IQ imbalance, a start inside a frame, 8-bit quantisation).
// Written from the front end's notes; header only, for tests and benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace iq_signal {

using Sample = std::complex<float>;
using Signal = std::vector<Sample>;

constexpr double kSampleRate = 2048000.0;
constexpr double kSignalBandHz = 1536000.0;
constexpr double kPi = 3.14159265358979323846;

struct DabMode {
    int mode;         // 1 .. 4
    int frameSamples; // Tf
    int nullSamples;  // Tnull
    int symbols;      // L: PRS + data symbols
    int fftSize;      // Tu = N
    int guardSamples; // Tg
    int carriers;     // K
    int ficSymbols;
    int cifsPerFrame;
    int ficBlockBits; // coded bits per CIF
    int fibsPerCif;
    int SymbolSamples() const { return fftSize + guardSamples; }
    int FibsPerFrame() const { return cifsPerFrame * fibsPerCif; }
    // Where the useful part of symbol l (1 = PRS) starts in its frame.
    int UsefulStart(int l) const { return nullSamples + (l - 1) * SymbolSamples() + guardSamples; }
};

inline const DabMode &ModeParameters(int mode) {
    static const DabMode kModes[4] = {
        {1, 196608, 2656, 76, 2048, 504, 1536, 3, 4, 2304, 3},
        {2, 49152, 664, 76, 512, 126, 384, 3, 1, 2304, 3},
        {3, 49152, 345, 153, 256, 63, 192, 8, 1, 3072, 4},
        {4, 98304, 1328, 76, 1024, 252, 768, 3, 2, 2304, 3},
    };
    return kModes[(mode >= 1 && mode <= 4 ? mode : 1) - 1];
}

// ---- FIC coding: FIBs -> PRBS -> convolutional code -> puncturing ----

// Code bits (one per element) of one CIF's FIBs (3, or 4 in mode III).
inline std::vector<uint8_t> EncodeFicBlock(const uint8_t *fibs, int fibCount) {
    std::vector<uint8_t> info;
    unsigned prbs = 0x1FF; // nine stages, all ones: bit 8 = stage 9, bit 4 = stage 5
    for (int i = 0; i < fibCount * 32; ++i) {
        for (int k = 7; k >= 0; --k) {
            const unsigned p = ((prbs >> 8) ^ (prbs >> 4)) & 1u;
            prbs = ((prbs << 1) | p) & 0x1FF;
            info.push_back(static_cast<uint8_t>(((fibs[i] >> k) & 1u) ^ p));
        }
    }
    info.insert(info.end(), 6, 0); // tail
    static const unsigned kGenerators[4] = {0133, 0171, 0145, 0133};
    std::vector<uint8_t> mother;
    unsigned reg = 0; // bit 6 = current input, bit 0 = six steps back
    for (uint8_t a : info) {
        reg = (reg >> 1) | (static_cast<unsigned>(a) << 6);
        for (unsigned g : kGenerators) {
            unsigned x = reg & g;
            x ^= x >> 4;
            x ^= x >> 2;
            x ^= x >> 1;
            mother.push_back(static_cast<uint8_t>(x & 1u));
        }
    }
    const int blocks = static_cast<int>((mother.size() - 24) / 128);
    std::vector<uint8_t> out;
    size_t at = 0;
    for (int b = 0; b < blocks; ++b) {
        const uint32_t vector = b < blocks - 3 ? 0xEEEEEEEEu : 0xEEEEEEECu; // PI_16, then 3 x PI_15
        for (int i = 0; i < 128; ++i, ++at) {
            if ((vector >> (31 - i % 32)) & 1u) out.push_back(mother[at]);
        }
    }
    for (int i = 0; i < 24; ++i, ++at) {
        if ((0xCCCCCCu >> (23 - i)) & 1u) out.push_back(mother[at]);
    }
    return out;
}

// ---- OFDM ----

// Carrier k of QPSK value n (the frequency interleaver).
inline std::vector<int> CarrierOfValue(const DabMode &m) {
    std::vector<int> carrier;
    const int n = m.fftSize;
    int pi = 0;
    for (int i = 1; i < n && static_cast<int>(carrier.size()) < m.carriers; ++i) {
        pi = (13 * pi + n / 4 - 1) % n;
        if (pi >= (n - m.carriers) / 2 && pi <= (n + m.carriers) / 2 && pi != n / 2) carrier.push_back(pi - n / 2);
    }
    return carrier;
}

// Phase of the PRS on carrier k, in quarter turns.
inline int PrsQuarterTurns(const DabMode &m, int k) {
    static const int kH[4][16] = {
        {0, 2, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 2, 2, 1, 1},
        {0, 3, 2, 3, 0, 1, 3, 0, 2, 1, 2, 3, 2, 3, 3, 0},
        {0, 0, 0, 2, 0, 2, 1, 3, 2, 2, 0, 2, 2, 0, 1, 3},
        {0, 1, 2, 1, 0, 3, 3, 2, 2, 3, 2, 1, 2, 1, 3, 2},
    };
    // n per 32-carrier group, negative half (from -K/2 up) then positive (from 1 up).
    static const int kN1[48] = {1, 2, 0, 1, 3, 2, 2, 3, 2, 1, 2, 3, 1, 2, 3, 3, 2, 2, 2, 1, 1, 3, 1, 2,
                                3, 1, 1, 1, 2, 2, 1, 0, 2, 2, 3, 3, 0, 2, 1, 3, 3, 3, 3, 0, 3, 0, 1, 1};
    static const int kN2[12] = {2, 3, 2, 2, 1, 2, 0, 2, 2, 1, 0, 3};
    static const int kN3[6] = {2, 3, 0, 2, 2, 2};
    static const int kN4[24] = {0, 1, 1, 2, 2, 2, 0, 3, 3, 1, 3, 2, 0, 1, 0, 2, 0, 1, 2, 2, 2, 1, 3, 0};
    static const int *const kN[4] = {kN1, kN2, kN3, kN4};
    static const int kPositiveFirstI[4] = {0, 2, 3, 0};
    const int groupsPerHalf = m.carriers / 64;
    int group, i, offset;
    if (k < 0) {
        const int fromLow = k + m.carriers / 2;
        group = fromLow / 32;
        offset = fromLow % 32;
        i = group % 4;
    } else {
        group = (k - 1) / 32;
        offset = (k - 1) % 32;
        i = ((kPositiveFirstI[m.mode - 1] - group) % 4 + 4) % 4;
        group += groupsPerHalf;
    }
    return (kH[i][offset % 16] + kN[m.mode - 1][group]) % 4;
}

// In-place radix-2 FFT; sign -1 forward (e^{-j2pikn/N}), +1 inverse, unscaled.
inline void Fft(std::vector<std::complex<double>> &x, int sign) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    std::vector<std::complex<double>> twiddle;
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2.0 * kPi / static_cast<double>(len);
        twiddle.resize(len / 2);
        for (size_t k = 0; k < len / 2; ++k) twiddle[k] = std::polar(1.0, angle * static_cast<double>(k));
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = twiddle[k];
                const std::complex<double> a = x[start + k];
                const std::complex<double> b = x[start + k + len / 2] * w;
                x[start + k] = a + b;
                x[start + k + len / 2] = a - b;
            }
        }
    }
}

// Transmission frames carrying fibs (a whole number of frames' worth, in
// frame order), each frame: null symbol, PRS, FIC symbols, MSC symbols of
// random QPSK from mscSeed. Power 1 per sample outside the nulls.
inline Signal Modulate(int mode, const uint8_t *fibs, size_t fibCount, uint32_t mscSeed) {
    const DabMode &m = ModeParameters(mode);
    const std::vector<int> carrierOf = CarrierOfValue(m);
    const size_t frames = fibCount / static_cast<size_t>(m.FibsPerFrame());
    const int k2 = m.carriers / 2;
    const double scale = 1.0 / std::sqrt(static_cast<double>(m.carriers));
    std::mt19937 msc(mscSeed);
    Signal out;
    out.reserve(frames * static_cast<size_t>(m.frameSamples));
    std::vector<std::complex<double>> z(static_cast<size_t>(m.carriers) + 1); // index k + K/2
    std::vector<std::complex<double>> bins(static_cast<size_t>(m.fftSize));
    const std::complex<double> kQuarter[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (size_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> ficBits;
        for (int c = 0; c < m.cifsPerFrame; ++c) {
            const uint8_t *cif =
                fibs + (f * static_cast<size_t>(m.FibsPerFrame()) + static_cast<size_t>(c * m.fibsPerCif)) * 32;
            const std::vector<uint8_t> block = EncodeFicBlock(cif, m.fibsPerCif);
            ficBits.insert(ficBits.end(), block.begin(), block.end());
        }
        out.insert(out.end(), static_cast<size_t>(m.nullSamples), Sample(0, 0));
        for (int l = 1; l <= m.symbols; ++l) {
            if (l == 1) {
                for (int k = -k2; k <= k2; ++k) {
                    if (k != 0) z[static_cast<size_t>(k + k2)] = kQuarter[PrsQuarterTurns(m, k)];
                }
            } else {
                const int bitsPerSymbol = 2 * m.carriers;
                for (int n = 0; n < m.carriers; ++n) {
                    int p0, p1;
                    if (l - 2 < m.ficSymbols) {
                        const size_t base = static_cast<size_t>((l - 2) * bitsPerSymbol);
                        p0 = ficBits[base + static_cast<size_t>(n)];
                        p1 = ficBits[base + static_cast<size_t>(n + m.carriers)];
                    } else {
                        const uint32_t r = msc();
                        p0 = r & 1;
                        p1 = (r >> 1) & 1;
                    }
                    const std::complex<double> y((1 - 2 * p0) / std::sqrt(2.0), (1 - 2 * p1) / std::sqrt(2.0));
                    std::complex<double> &carrier = z[static_cast<size_t>(carrierOf[static_cast<size_t>(n)] + k2)];
                    carrier *= y;
                }
            }
            std::fill(bins.begin(), bins.end(), std::complex<double>(0, 0));
            for (int k = -k2; k <= k2; ++k) {
                if (k != 0) bins[static_cast<size_t>((k + m.fftSize) % m.fftSize)] = z[static_cast<size_t>(k + k2)];
            }
            Fft(bins, +1);
            for (int i = m.fftSize - m.guardSamples; i < m.fftSize; ++i) {
                out.emplace_back(static_cast<float>(bins[static_cast<size_t>(i)].real() * scale),
                                 static_cast<float>(bins[static_cast<size_t>(i)].imag() * scale));
            }
            for (int i = 0; i < m.fftSize; ++i) {
                out.emplace_back(static_cast<float>(bins[static_cast<size_t>(i)].real() * scale),
                                 static_cast<float>(bins[static_cast<size_t>(i)].imag() * scale));
            }
        }
    }
    return out;
}

// An ideal receiver at known timing, for checks and reference figures:
// the soft FIC bits (cifsPerFrame blocks of ficBlockBits, in order) of the
// frame starting at frameStart, the FFT windows starting `early` samples
// into the guard, scaled so that the frame's mean |D| is 40.
inline std::vector<int8_t> FicSoftBits(const DabMode &m, const Signal &x, size_t frameStart, int early) {
    const std::vector<int> carrierOf = CarrierOfValue(m);
    std::vector<std::vector<std::complex<double>>> spectra;
    for (int l = 1; l <= 1 + m.ficSymbols; ++l) {
        std::vector<std::complex<double>> bins(static_cast<size_t>(m.fftSize));
        const size_t start = frameStart + static_cast<size_t>(m.UsefulStart(l) - early);
        for (int i = 0; i < m.fftSize; ++i) {
            bins[static_cast<size_t>(i)] = start + static_cast<size_t>(i) < x.size()
                                               ? std::complex<double>(x[start + static_cast<size_t>(i)])
                                               : std::complex<double>(0, 0);
        }
        Fft(bins, -1);
        spectra.push_back(bins);
    }
    std::vector<std::complex<double>> d;
    double meanAbs = 0;
    for (int l = 1; l <= m.ficSymbols; ++l) {
        for (int n = 0; n < m.carriers; ++n) {
            const size_t bin = static_cast<size_t>((carrierOf[static_cast<size_t>(n)] + m.fftSize) % m.fftSize);
            d.push_back(spectra[static_cast<size_t>(l)][bin] * std::conj(spectra[static_cast<size_t>(l - 1)][bin]));
            meanAbs += std::abs(d.back());
        }
    }
    meanAbs = meanAbs > 0 ? meanAbs / static_cast<double>(d.size()) : 1;
    auto soft = [meanAbs](double v) {
        const double s = std::round(v / meanAbs * 40);
        return static_cast<int8_t>(s > 127 ? 127 : s < -127 ? -127 : s);
    };
    std::vector<int8_t> bits;
    for (int l = 0; l < m.ficSymbols; ++l) {
        const std::complex<double> *sym = &d[static_cast<size_t>(l * m.carriers)];
        for (int n = 0; n < m.carriers; ++n) bits.push_back(soft(sym[n].real()));
        for (int n = 0; n < m.carriers; ++n) bits.push_back(soft(sym[n].imag()));
    }
    return bits;
}

// ---- impairments ----

struct Echo {
    int delaySamples;
    double gainDb;
};

struct Impairments {
    double snrDb = std::numeric_limits<double>::infinity(); // in the 1.536 MHz band, signal power with the nulls
    double cfoHz = 0;                                       // > 0: the spectrum sits this much too high
    double sroPpm = 0;        // > 0: the receiver's clock runs fast (a frame takes Tf (1 + ppm) samples)
    std::vector<Echo> echoes; // added to the direct path
    double dcI = 0, dcQ = 0;  // DC offset as a fraction of the signal's RMS per component
    double iqGainDb = 0;      // Q's gain over I's
    double iqPhaseDeg = 0;    // Q's axis off quadrature
    size_t startSample = 0;   // the first samples dropped: a start inside a frame
    uint32_t seed = 1;
};

inline double MeanPower(const Signal &x) {
    double sum = 0;
    for (const Sample &s : x) sum += std::norm(std::complex<double>(s));
    return x.empty() ? 0 : sum / static_cast<double>(x.size());
}

// Value of x between samples (t in samples), by a Blackman-windowed sinc
// of 32 taps (flat and alias-free far beyond the DAB signal's band), its
// taps tabled for 1/1024-sample steps of the fraction.
inline Sample Interpolate(const Signal &x, double t) {
    constexpr int kHalf = 16;
    constexpr int kPhases = 1024;
    static const std::vector<float> kTaps = [] {
        std::vector<float> taps(static_cast<size_t>((kPhases + 1) * 2 * kHalf));
        for (int p = 0; p <= kPhases; ++p) {
            const double frac = static_cast<double>(p) / kPhases;
            for (int i = -kHalf + 1; i <= kHalf; ++i) {
                const double d = static_cast<double>(i) - frac;
                const double sinc = std::fabs(d) < 1e-12 ? 1.0 : std::sin(kPi * d) / (kPi * d);
                const double w = 0.42 + 0.5 * std::cos(kPi * d / kHalf) + 0.08 * std::cos(2 * kPi * d / kHalf);
                taps[static_cast<size_t>(p * 2 * kHalf + i + kHalf - 1)] = static_cast<float>(sinc * w);
            }
        }
        return taps;
    }();
    const long base = static_cast<long>(std::floor(t));
    const int phase = static_cast<int>(std::lround((t - static_cast<double>(base)) * kPhases));
    const float *taps = &kTaps[static_cast<size_t>(phase * 2 * kHalf)];
    Sample sum(0, 0);
    for (int i = -kHalf + 1; i <= kHalf; ++i) {
        const long at = base + i;
        if (at < 0 || at >= static_cast<long>(x.size())) continue;
        sum += x[static_cast<size_t>(at)] * taps[i + kHalf - 1];
    }
    return sum;
}

// Gaussian numbers from our own uniform draws: the same on every platform.
struct Gaussian {
    std::mt19937 rng;
    explicit Gaussian(uint32_t seed) : rng(seed) {}
    double Uniform() { return (static_cast<double>(rng()) + 0.5) / 4294967296.0; }
    std::complex<double> Complex(double sigmaPerComponent) {
        const double r = std::sqrt(-2.0 * std::log(Uniform())) * sigmaPerComponent;
        const double phi = 2 * kPi * Uniform();
        return {r * std::cos(phi), r * std::sin(phi)};
    }
};

// The noise power per sample (whole 2.048 MHz) that gives snrDb in band for
// a signal of mean power signalPower.
inline double NoisePowerFor(double signalPower, double snrDb) {
    return signalPower / std::pow(10.0, snrDb / 10.0) * (kSampleRate / kSignalBandHz);
}

// The channel and the receiver, in that order: echoes, clock offset,
// carrier offset, noise, IQ imbalance, DC offset, then the start cut.
inline Signal Impair(const Signal &clean, const Impairments &imp) {
    const double signalPower = MeanPower(clean);
    Signal x = clean;
    for (const Echo &e : imp.echoes) {
        const float g = static_cast<float>(std::pow(10.0, e.gainDb / 20.0));
        for (size_t i = x.size(); i-- > static_cast<size_t>(e.delaySamples);) {
            x[i] += g * clean[i - static_cast<size_t>(e.delaySamples)];
        }
    }
    if (imp.sroPpm != 0) {
        const double ratio = 1.0 + imp.sroPpm * 1e-6; // output samples per input sample
        const size_t count = static_cast<size_t>(static_cast<double>(x.size()) * ratio);
        Signal resampled(count);
        for (size_t i = 0; i < count; ++i) resampled[i] = Interpolate(x, static_cast<double>(i) / ratio);
        x.swap(resampled);
    }
    if (imp.cfoHz != 0) {
        const double step = 2 * kPi * imp.cfoHz / kSampleRate;
        for (size_t i = 0; i < x.size(); ++i) {
            const double phase = std::fmod(step * static_cast<double>(i), 2 * kPi);
            x[i] *= Sample(static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)));
        }
    }
    if (std::isfinite(imp.snrDb)) {
        Gaussian noise(imp.seed);
        const double sigma = std::sqrt(NoisePowerFor(signalPower, imp.snrDb) / 2);
        for (Sample &s : x) {
            const std::complex<double> n = noise.Complex(sigma);
            s += Sample(static_cast<float>(n.real()), static_cast<float>(n.imag()));
        }
    }
    if (imp.iqGainDb != 0 || imp.iqPhaseDeg != 0) {
        const double a = std::pow(10.0, imp.iqGainDb / 40.0);
        const double phi = imp.iqPhaseDeg * kPi / 180.0;
        for (Sample &s : x) {
            const double i = s.real(), q = s.imag();
            s = Sample(static_cast<float>(i / a), static_cast<float>(a * (q * std::cos(phi) + i * std::sin(phi))));
        }
    }
    if (imp.dcI != 0 || imp.dcQ != 0) {
        const double rms = std::sqrt(signalPower / 2);
        const Sample dc(static_cast<float>(imp.dcI * rms), static_cast<float>(imp.dcQ * rms));
        for (Sample &s : x) s += dc;
    }
    if (imp.startSample > 0) x.erase(x.begin(), x.begin() + static_cast<long>(std::min(imp.startSample, x.size())));
    return x;
}

// 8-bit unsigned I, Q as an rtl_sdr dongle delivers them: round(127.5 + x
// scale), clipped to 0..255, scaled so that I and Q have rmsCounts RMS.
inline std::vector<uint8_t> QuantiseU8(const Signal &x, double rmsCounts = 32.0) {
    const double power = MeanPower(x);
    const double scale = power > 0 ? rmsCounts / std::sqrt(power / 2) : 1.0;
    std::vector<uint8_t> out;
    out.reserve(2 * x.size());
    auto quantise = [scale](float v) {
        const double u = std::round(127.5 + v * scale);
        return static_cast<uint8_t>(u < 0 ? 0 : u > 255 ? 255 : u);
    };
    for (const Sample &s : x) {
        out.push_back(quantise(s.real()));
        out.push_back(quantise(s.imag()));
    }
    return out;
}

// Power of x inside the signal band (|f| < 768 kHz) per sample, from FFTs
// of consecutive windows of fftSize samples.
inline double InBandPower(const Signal &x, size_t fftSize = 2048) {
    std::vector<std::complex<double>> bins(fftSize);
    double sum = 0;
    size_t windows = 0;
    const size_t half = static_cast<size_t>(static_cast<double>(fftSize) * kSignalBandHz / kSampleRate / 2);
    for (size_t start = 0; start + fftSize <= x.size(); start += fftSize, ++windows) {
        for (size_t i = 0; i < fftSize; ++i) bins[i] = x[start + i];
        Fft(bins, -1);
        for (size_t k = 0; k < fftSize; ++k) {
            const bool inBand = k < half || k > fftSize - half;
            if (inBand) sum += std::norm(bins[k]);
        }
    }
    return windows ? sum / static_cast<double>(windows * fftSize * fftSize) : 0; // Parseval: per sample
}

} // namespace iq_signal
