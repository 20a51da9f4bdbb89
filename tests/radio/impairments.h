// A channel simulator for the radio tests: sample-rate offset (windowed-sinc resampling), an echo,
// carrier offset and white noise at a given SNR in the 1.536 MHz signal band.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace radio_test {

constexpr double kPi = 3.14159265358979323846;

struct Impairment {
  double frequencyOffsetHz = 0;
  double clockOffsetPpm = 0;       // > 0: the receiver takes more samples per frame
  int echoDelay = 0;               // samples; 0 = no echo
  double echoGainDb = -100;
  double echoPhase = 1.0;          // radians
  double snrDb = 200;              // in-band, signal power averaged over everything (nulls included)
  double toneHz = 0;               // a continuous-wave interferer at this offset from the centre
  double toneDb = -200;            // its power against the signal's
  uint32_t seed = 1;
};

inline std::vector<std::complex<float>> Impair(const std::vector<std::complex<float>>& clean, const Impairment& how) {
  using Complex = std::complex<float>;
  std::vector<Complex> x;
  if (how.clockOffsetPpm != 0) {
    // Output sample m lies at input time m / (1 + e); 16-tap Hann-windowed sinc from a table of 1024 phases.
    constexpr int kTaps = 16, kPhases = 1024;
    static std::vector<float> table;
    if (table.empty()) {
      table.resize(static_cast<size_t>(kTaps * (kPhases + 1)));
      for (int p = 0; p <= kPhases; ++p)
        for (int t = 0; t < kTaps; ++t) {
          const double d = (t - kTaps / 2 + 1) - static_cast<double>(p) / kPhases;  // tap distance
          const double sinc = d == 0 ? 1.0 : std::sin(kPi * d) / (kPi * d);
          const double window = 0.5 + 0.5 * std::cos(kPi * d / (kTaps / 2));
          table[static_cast<size_t>(p * kTaps + t)] = static_cast<float>(sinc * window);
        }
    }
    const double ratio = 1.0 / (1.0 + how.clockOffsetPpm * 1e-6);
    const size_t outCount = static_cast<size_t>(static_cast<double>(clean.size() - kTaps) / ratio);
    x.resize(outCount);
    for (size_t m = 0; m < outCount; ++m) {
      const double t = static_cast<double>(m) * ratio;
      const int64_t base = static_cast<int64_t>(std::floor(t));
      const int phase = static_cast<int>(std::lround((t - static_cast<double>(base)) * kPhases));
      const float* w = table.data() + phase * kTaps;
      Complex sum = 0.0f;
      for (int k = 0; k < kTaps; ++k) {
        const int64_t i = base + k - kTaps / 2 + 1;
        if (i >= 0 && i < static_cast<int64_t>(clean.size())) sum += clean[static_cast<size_t>(i)] * w[k];
      }
      x[m] = sum;
    }
  } else {
    x = clean;
  }
  if (how.echoDelay > 0) {
    const Complex gain = std::polar(static_cast<float>(std::pow(10.0, how.echoGainDb / 20)), static_cast<float>(how.echoPhase));
    for (size_t i = x.size(); i-- > static_cast<size_t>(how.echoDelay);) x[i] += gain * x[i - static_cast<size_t>(how.echoDelay)];
  }
  double power = 0;
  for (const Complex& s : x) power += std::norm(s);
  power /= static_cast<double>(x.size());
  const double step = 2 * kPi * how.frequencyOffsetHz / 2048000.0;
  const double toneStep = 2 * kPi * how.toneHz / 2048000.0;
  const float toneAmplitude = static_cast<float>(std::sqrt(power * std::pow(10.0, how.toneDb / 10)));
  // Noise over the whole 2.048 MHz: the signal band holds 1.536 / 2.048 of it.
  const double sigma = std::sqrt(power / (0.75 * std::pow(10.0, how.snrDb / 10)) / 2);
  std::mt19937 random(how.seed);
  std::normal_distribution<float> gauss(0.0f, static_cast<float>(sigma));
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = step * static_cast<double>(i);
    x[i] = x[i] * Complex(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))) + Complex(gauss(random), gauss(random));
    if (how.toneDb > -200) x[i] += std::polar(toneAmplitude, static_cast<float>(std::fmod(toneStep * static_cast<double>(i), 2 * kPi)));
  }
  return x;
}

}  // namespace radio_test
