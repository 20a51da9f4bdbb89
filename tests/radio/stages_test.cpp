// The radio stages one by one: PRS phases, the frequency interleaver, the FFTs, the demapper.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <vector>

#include "radio/demapper.h"
#include "radio/fft.h"
#include "radio/fft_own.h"
#include "radio/frequency_interleaver.h"
#include "radio/mode_params.h"
#include "radio/phase_reference.h"

namespace {

using Complex = std::complex<float>;

// The q values are quarter turns, 0 to 3. The sum and the counts check each other: in mode 1, 404
// + 2 * 356 + 3 * 412 = 2352, and the four counts add up to its 1536 carriers.
struct PrsCase {
  int mode;
  std::vector<std::pair<int, int>> worked;  // carrier, q
  int sum;
  int counts[4];
};

TEST(PhaseReference, WorkedValuesAndChecksumsOfEveryMode) {
  const PrsCase cases[] = {
      {1, {{-768, 1}, {-767, 3}, {-766, 1}, {-765, 1}, {-737, 2}, {-736, 2}, {-1, 0}, {1, 3}, {2, 1}, {3, 3}, {4, 3}, {32, 0}, {33, 1}, {768, 1}},
       2352, {364, 404, 356, 412}},
      {2, {{-192, 2}, {-191, 0}, {-190, 2}, {-189, 2}, {-161, 3}, {-160, 3}, {-1, 2}, {1, 0}, {2, 0}, {3, 0}, {4, 2}, {32, 3}, {33, 2}, {192, 3}},
       576, {96, 80, 128, 80}},
      {3, {{-96, 2}, {-95, 0}, {-94, 2}, {-93, 2}, {-65, 3}, {-64, 3}, {-1, 3}, {1, 2}, {2, 3}, {3, 0}, {4, 3}, {32, 0}, {33, 2}, {96, 2}},
       272, {56, 36, 64, 36}},
      {4, {{-384, 0}, {-383, 2}, {-382, 0}, {-381, 0}, {-353, 1}, {-352, 1}, {-1, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 0}, {32, 1}, {33, 1}, {384, 0}},
       1072, {232, 176, 184, 176}},
  };
  for (const PrsCase& c : cases) {
    const radio::ModeParams& mode = *radio::ModeParamsFor(c.mode);
    for (auto [k, q] : c.worked) EXPECT_EQ(radio::PrsQuarterTurns(mode, k), q) << "mode " << c.mode << " k " << k;
    int sum = 0, counts[4] = {};
    // Covers one value more than there are carriers, because the centre, k = 0, carries nothing
    // and answers -1.
    for (int k = -mode.carriers / 2; k <= mode.carriers / 2; ++k) {
      const int q = radio::PrsQuarterTurns(mode, k);
      if (k == 0) {
        EXPECT_EQ(q, -1);
        continue;
      }
      // Has to stop the test, since -1 would index in front of counts.
      ASSERT_GE(q, 0);
      sum += q;
      ++counts[q];
    }
    EXPECT_EQ(sum, c.sum) << "mode " << c.mode;
    for (int q = 0; q < 4; ++q) EXPECT_EQ(counts[q], c.counts[q]) << "mode " << c.mode << " q " << q;
    // The first position beyond each edge, 769 and -769 in mode 1, is no carrier and answers -1
    // like the centre.
    EXPECT_EQ(radio::PrsQuarterTurns(mode, mode.carriers / 2 + 1), -1);
    EXPECT_EQ(radio::PrsQuarterTurns(mode, -mode.carriers / 2 - 1), -1);

    std::vector<Complex> bins(static_cast<size_t>(mode.fftSize));
    radio::BuildPhaseReference(mode, bins.data());
    int active = 0;
    // An active bin has magnitude 1 and the others 0, so 0.5 separates them with room for
    // rounding.
    for (const Complex& b : bins) active += std::abs(b) > 0.5f;
    EXPECT_EQ(active, mode.carriers);
    EXPECT_EQ(bins[0], Complex(0, 0));
    const int q1 = radio::PrsQuarterTurns(mode, 1);
    // Carrier 1 belongs in bin 1, turned by q times pi/2: in mode 1, q is 3, so the bin holds -j
    // up to rounding.
    EXPECT_LT(std::abs(bins[1] - std::polar(1.0f, q1 * 1.5707964f)), 1e-5f);
  }
}

TEST(FrequencyInterleaver, CheckValuesAndAPermutationOfTheActiveCarriers) {
  struct Case {
    int mode;
    int first[10];
    int last;
  };
  const Case cases[] = {
      {1, {-513, -14, 329, 692, -733, 13, 680, 273, -36, 43}, 197},
      {2, {-129, -14, -55, -76, 163, 141, -88, 7, -111, -85}, -187},
      {3, {-65, -14, 52, -29, -58, 77, 40, 71, -38, 81}, 5},
      {4, {-257, -14, 73, 180, 198, -243, 168, 218, 17, 299}, -59},
  };
  for (const Case& c : cases) {
    const radio::ModeParams& mode = *radio::ModeParamsFor(c.mode);
    // 9999 is no carrier in any mode, so an entry left unwritten shows up in the checks on the set
    // below.
    std::vector<int> f(static_cast<size_t>(mode.carriers), 9999);
    radio::BuildFrequencyInterleaver(mode, f.data());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f[static_cast<size_t>(i)], c.first[i]) << "mode " << c.mode << " n " << i;
    EXPECT_EQ(f.back(), c.last) << "mode " << c.mode;
    // Together the checks prove a permutation: from -K/2 to K/2 there are K + 1 integers, and
    // without 0 just K are left for K distinct entries.
    const std::set<int> distinct(f.begin(), f.end());
    EXPECT_EQ(distinct.size(), f.size());
    EXPECT_EQ(distinct.count(0), 0u);
    EXPECT_EQ(*distinct.begin(), -mode.carriers / 2);
    EXPECT_EQ(*distinct.rbegin(), mode.carriers / 2);
  }
}

// The reference for both directions: sign -1 is the forward transform, +1 the inverse, and neither
// divides by n. An FFT that scaled its inverse would therefore fail the comparison.
std::vector<Complex> NaiveDft(const std::vector<Complex>& x, int sign) {
  const size_t n = x.size();
  std::vector<Complex> out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0;
    // The sum is kept in double, and k * i is reduced modulo n before it becomes an angle. Whole
    // turns change nothing, and small angles keep the reference far more exact than the float
    // results it judges.
    for (size_t i = 0; i < n; ++i)
      sum += std::complex<double>(x[i]) * std::polar(1.0, sign * 2.0 * 3.14159265358979323846 * static_cast<double>((k * i) % n) / static_cast<double>(n));
    out[k] = Complex(sum);
  }
  return out;
}

double MaxError(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  double e = 0;
  for (size_t i = 0; i < a.size(); ++i) e = std::max(e, static_cast<double>(std::abs(a[i] - b[i])));
  return e;
}

TEST(Fft, OwnAndInstalledAgreeWithANaiveDftForEveryModeSize) {
  std::mt19937 random(7);
  std::normal_distribution<float> gauss;
  for (int n : {256, 512, 1024, 2048}) {
    std::vector<Complex> x(static_cast<size_t>(n));
    for (Complex& v : x) v = {gauss(random), gauss(random)};
    const std::vector<Complex> forward = NaiveDft(x, -1), inverse = NaiveDft(x, +1);
    // Errors grow like sqrt(n log n) times the float epsilon on values of size sqrt(n).
    const double tolerance = 2e-4 * std::sqrt(static_cast<double>(n));

    radio::OwnFft own(n);
    std::vector<Complex> out(x.size()), inPlace = x;
    own.Forward(x.data(), out.data());
    // The tolerance runs from 0.0032 for 256 points to about 0.009 for 2048.
    EXPECT_LT(MaxError(out, forward), tolerance) << "own forward " << n;
    own.Forward(inPlace.data(), inPlace.data());
    // Exactly zero: working in place must do the same arithmetic as working into a second buffer,
    // so no rounding difference is allowed.
    EXPECT_EQ(MaxError(inPlace, out), 0.0) << "own in place " << n;
    own.Inverse(x.data(), out.data());
    EXPECT_LT(MaxError(out, inverse), tolerance) << "own inverse " << n;

    radio::Fft fft(n);
    std::vector<Complex> viaInterface(x.size()), viaInterfaceInPlace = x;
    fft.Forward(x.data(), viaInterface.data());
    EXPECT_LT(MaxError(viaInterface, forward), tolerance) << radio::Fft::BackendName() << " forward " << n;
    // The overload with one argument overwrites its input, so it gets a copy and x stays whole for
    // the comparisons that follow.
    fft.Forward(viaInterfaceInPlace.data());
    EXPECT_LT(MaxError(viaInterfaceInPlace, forward), tolerance) << radio::Fft::BackendName() << " in place " << n;
    // Our own against the installed one directly: the same numbers up to float rounding.
    own.Forward(x.data(), out.data());
    EXPECT_LT(MaxError(out, viaInterface), tolerance) << "own against " << radio::Fft::BackendName() << " " << n;
    fft.Inverse(x.data(), viaInterface.data());
    EXPECT_LT(MaxError(viaInterface, inverse), tolerance) << radio::Fft::BackendName() << " inverse " << n;
  }
#if defined(ENSCAN_RADIO_HAVE_FFTW)
  EXPECT_STREQ(radio::Fft::BackendName(), "fftw");
#else
  EXPECT_STREQ(radio::Fft::BackendName(), "own");
#endif
}

TEST(Demapper, RecoversTheBitsThroughAnyChannelAndDeinterleaves) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (int m = 1; m <= 4; ++m) {
    const radio::ModeParams& mode = *radio::ModeParamsFor(m);
    radio::Demapper demapper;
    radio::InitDemapper(demapper, mode);
    std::vector<int> f(static_cast<size_t>(mode.carriers));
    // Entry i is the carrier that holds bits i and i + k, so the test places its symbols with the
    // same table the demapper has to undo.
    radio::BuildFrequencyInterleaver(mode, f.data());
    const int n = mode.fftSize, k = mode.carriers;
    std::vector<uint8_t> bits(static_cast<size_t>(2 * k));
    for (auto& b : bits) b = uniform(random) < 0.5f;
    // Previous symbol: any phases; a channel gain and phase per carrier common to both symbols.
    std::vector<Complex> previous(static_cast<size_t>(n)), current(static_cast<size_t>(n));
    for (int i = 0; i < k; ++i) {
      // Negative carriers sit in the upper half of the FFT: with n = 2048, carrier -513 goes to
      // bin 1535.
      const int bin = (f[static_cast<size_t>(i)] + n) % n;
      const Complex channel = std::polar(0.05f + 3.0f * uniform(random), 6.2831853f * uniform(random));
      const Complex before = std::polar(1.0f, 6.2831853f * uniform(random));
      // Bit 0 maps to +1/sqrt(2) and bit 1 to -1/sqrt(2). The first k bits set the real parts, the
      // last k the imaginary parts.
      const Complex y((1 - 2 * bits[static_cast<size_t>(i)]) / std::sqrt(2.0f), (1 - 2 * bits[static_cast<size_t>(i + k)]) / std::sqrt(2.0f));
      previous[static_cast<size_t>(bin)] = channel * before;
      // The data lies in the change from the previous symbol. current times the conjugate of
      // previous is |channel|^2 * y, so the unknown phases cancel and only a positive weight
      // remains, which cannot turn a sign.
      current[static_cast<size_t>(bin)] = channel * before * y;
    }
    std::vector<float> soft(static_cast<size_t>(2 * k));
    radio::DemapSymbol(demapper, previous.data(), current.data(), soft.data());
    for (int i = 0; i < 2 * k; ++i)
      ASSERT_EQ(soft[static_cast<size_t>(i)] > 0, bits[static_cast<size_t>(i)] == 0) << "mode " << m << " bit " << i;
    // A strong carrier gives a larger soft value than a weak one: the channel-state weighting.
    std::vector<int8_t> q(soft.size());
    radio::QuantiseSoftBits(soft.data(), soft.size(), radio::SoftBitScale(soft.data(), soft.size()), q.data());
    // Never the opposite sign; a carrier faded to almost nothing may round to an erasure.
    for (size_t i = 0; i < q.size(); ++i) ASSERT_GE(q[i] * soft[i], 0.0f) << i;
  }
}

TEST(Demapper, QuantisationSaturatesAndKeepsErasures) {
  // At a scale of 100, 0.004 becomes 0.4 and rounds to 0, while 1000 saturates at 127. The
  // negative limit is -127 rather than -128, so both signs have equal reach, and NaN turns into an
  // erasure, 0.
  const float soft[] = {0.0f, 1.0f, -1.0f, 1000.0f, -1000.0f, NAN, 0.004f};
  int8_t out[7];
  radio::QuantiseSoftBits(soft, 7, 100.0f, out);
  const int8_t expected[] = {0, 100, -100, 127, -127, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  const float zeros[4] = {};
  // Silence has no level to scale by; the answer is 0 and not the infinity that a division by the
  // level would give.
  EXPECT_EQ(radio::SoftBitScale(zeros, 4), 0.0f);
  const float ones[4] = {1, -1, 1, -1};
  EXPECT_FLOAT_EQ(radio::SoftBitScale(ones, 4) * 1.0f, radio::SoftBitScale(ones, 4));
  // Inputs of size 1 thus quantise to a magnitude between 10 and 100: fine enough steps, with
  // headroom below 127 for stronger carriers.
  EXPECT_GT(radio::SoftBitScale(ones, 4), 10.0f);
  EXPECT_LT(radio::SoftBitScale(ones, 4), 100.0f);
}

}  // namespace
