// The synchronisation stages on the bundled mode II excerpt: the mode metric, the null symbol, the
// carrier offset in its fractional and integer parts, the PRS impulse response's sign, and the trackers.
#include <gtest/gtest.h>

#include <cmath>

#include "impairments.h"
#include "radio/phase_reference.h"
#include "radio/synchroniser.h"
#include "radio_test_support.h"

namespace {

using radio::Complex;

std::vector<Complex> LoadExcerpt() {
  std::vector<uint8_t> iq;
  EXPECT_TRUE(radio_test::ReadFile(radio_test::RepoRadioDir() + "/announce-excerpt.cu8", iq));
  return radio_test::ToComplex(iq);
}

TEST(Synchroniser, CyclicPrefixScoreTellsTheModeAndTheNullItsStart) {
  std::vector<Complex> x = LoadExcerpt();
  ASSERT_GE(x.size(), radio::kModeDetectionSamples);
  std::vector<float> scratch(x.size() / 64);
  for (int m = 1; m <= 4; ++m) {
    const float score = radio::CyclicPrefixScore(*radio::ModeParamsFor(m), x.data(), radio::kModeDetectionSamples, scratch.data());
    if (m == 2)
      EXPECT_GT(score, 0.95f);
    else
      EXPECT_LT(score, 0.35f) << "mode " << m;
  }
  const radio::ModeParams& mode = *radio::ModeParamsFor(2);
  std::vector<double> fold(static_cast<size_t>(mode.frameLength));
  const radio::NullSearch null = radio::FindNullSymbol(mode, x.data(), x.size(), fold.data());
  EXPECT_TRUE(null.found);
  EXPECT_LT(null.dipRatio, 0.01f);
  // The excerpt starts about 22 samples into a null.
  EXPECT_NEAR(null.start, mode.frameLength - 22, 2);
  // Too short a block, or no dip at all, finds no null.
  EXPECT_FALSE(radio::FindNullSymbol(mode, x.data(), static_cast<size_t>(mode.frameLength), fold.data()).found);
  std::vector<Complex> tone(x.size());
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::polar(1.0f, 0.01f * static_cast<float>(i));
  EXPECT_FALSE(radio::FindNullSymbol(mode, tone.data(), tone.size(), fold.data()).found);
}

TEST(Synchroniser, AcquisitionMeasuresOffsetsOverTheWholeSearchRange) {
  const std::vector<Complex> clean = LoadExcerpt();
  radio::Synchroniser sync;
  for (double hz : {0.0, 1999.0, -2001.0, 12490.0, -100000.0, 100000.0, 127000.0}) {
    radio_test::Impairment how;
    how.frequencyOffsetHz = hz;
    std::vector<Complex> x = radio_test::Impair(clean, how);
    radio::Acquisition found;
    ASSERT_EQ(radio::Acquire(sync, x.data(), x.size(), 0, found), radio::AcquireStatus::kFound) << hz;
    EXPECT_EQ(found.mode, 2);
    EXPECT_NEAR(found.frequencyOffsetHz, hz, 1.0) << hz;
    EXPECT_EQ(found.prsCount, 4);
    // The first frame's PRS useful part: 22 samples short of null + guard.
    EXPECT_NEAR(found.prsPosition[0], 664 + 126 - 22, 1.0) << hz;
    EXPECT_NEAR(found.period, 49152, 0.5) << hz;
  }
  // Not enough samples for the mode: the mode is told, the rest waits.
  std::vector<Complex> x = clean;
  radio::Acquisition found;
  EXPECT_EQ(radio::Acquire(sync, x.data(), radio::kModeDetectionSamples - 40000, 0, found), radio::AcquireStatus::kNeedMore);
  EXPECT_EQ(found.mode, 2);
}

TEST(Synchroniser, ImpulseResponsePeaksAtTheDelayOfTheUsefulPart) {
  const std::vector<Complex> x = LoadExcerpt();
  const radio::ModeParams& mode = *radio::ModeParamsFor(2);
  radio::Synchroniser sync;
  const int64_t useful = 664 + 126 - 22;  // the first PRS's useful part
  for (int early : {0, 5, 40, -3}) {
    std::vector<Complex> spectrum(512), scratch(512);
    sync.ffts[1]->Forward(x.data() + useful - early, spectrum.data());
    const radio::PrsImpulse impulse = radio::AnalysePrs(mode, spectrum.data(), sync.reference[1].data(), *sync.ffts[1], scratch.data());
    EXPECT_TRUE(impulse.valid);
    EXPECT_GT(impulse.peakToMean, early >= 0 ? 300.0f : 100.0f);
    EXPECT_NEAR(impulse.delay, early, 0.05) << early;
    EXPECT_EQ(impulse.advance, 0);
  }
  // A window on data (not the PRS) is refused.
  std::vector<Complex> spectrum(512), scratch(512);
  sync.ffts[1]->Forward(x.data() + useful + 5 * mode.symbolLength, spectrum.data());
  EXPECT_FALSE(radio::AnalysePrs(mode, spectrum.data(), sync.reference[1].data(), *sync.ffts[1], scratch.data()).valid);
}

TEST(Synchroniser, TrackersFitTheFramePeriodAndAverageTheOffset) {
  radio::TimingTracker timing;
  radio::ResetTiming(timing, 196608);
  const double period = 196608 * (1 + 150e-6);
  for (int f = 0; f < 30; ++f) radio::AddTiming(timing, f, 1000.0 + f * period + ((f % 2) ? 0.2 : -0.2));
  EXPECT_NEAR(radio::ClockOffsetPpm(timing), 150.0, 0.2);
  EXPECT_NEAR(radio::PredictTiming(timing, 31), 1000.0 + 31 * period, 0.5);
  // A period no clock gives is not taken.
  radio::ResetTiming(timing, 196608);
  radio::AddTiming(timing, 0, 0.0);
  radio::AddTiming(timing, 1, 196608 + 205);
  EXPECT_EQ(timing.period, 196608.0);
  radio::RestartTiming(timing);
  radio::AddTiming(timing, 7, 500.0);
  EXPECT_EQ(radio::PredictTiming(timing, 8), 500.0 + 196608);

  radio::FrequencyTracker frequency;
  radio::ResetFrequency(frequency, 7000);
  EXPECT_EQ(frequency.estimateHz, 7000);
  for (int i = 0; i < 25; ++i) radio::AddFrequency(frequency, i < 15 ? 0.0 : 100.0);
  EXPECT_DOUBLE_EQ(frequency.estimateHz, 100.0);  // the last ten only
}

}  // namespace
