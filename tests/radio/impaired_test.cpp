// The front end through a simulated channel: carrier offsets to +-100 kHz, clock offsets to +-200 ppm,
// echoes inside the guard (a later path stronger, two equal paths), noise, a continuous-wave
// interferer; every mode. The start of a
// shared recording is impaired and every FIB decoded must equal the truth, none missing.
#include <gtest/gtest.h>

#include <cstring>

#include "impairments.h"
#include "radio/mode_params.h"
#include "radio_test_support.h"

namespace {

struct Channel {
  const char* name;
  const char* recording;
  int mode;
  size_t samples;     // taken from the start of the recording
  size_t frames;      // whose PRS and FIC symbols lie inside them
  radio_test::Impairment impairment;
  // Allowed error of the carrier estimate. The rows with an echo or a tone get a wider limit than
  // those with noise alone.
  double maxOffsetErrorHz;
};

// GoogleTest finds this by argument type and prints the name in its messages; without it the
// parameter would appear as raw bytes.
void PrintTo(const Channel& c, std::ostream* os) { *os << c.name; }

// The echo's phase and the noise seed keep their defaults, and there is no tone. With echo 0 no
// echo is added at all, so the -100 dB beside it has no effect.
radio_test::Impairment Make(double snrDb, double hz, double ppm, int echo, double echoDb) {
  radio_test::Impairment i;
  i.snrDb = snrDb;
  i.frequencyOffsetHz = hz;
  i.clockOffsetPpm = ppm;
  i.echoDelay = echo;
  i.echoGainDb = echoDb;
  return i;
}

radio_test::Impairment WithTone(radio_test::Impairment i, double hz, double db) {
  i.toneHz = hz;
  i.toneDb = db;
  return i;
}

// At 2.048 MHz, 1228800 samples are 0.6 s. Echo delays are in samples: 403 is 80 % of mode I's
// guard of 504. A gain above 0 dB makes the delayed path the stronger one; 6 dB is about twice the
// amplitude.
const Channel kChannels[] = {
    {"offset_plus_100kHz", "basic", 1, 1228800, 7, Make(12, 100000, 0, 0, -100), 2},
    {"offset_minus_100kHz_clock_minus_200ppm", "basic", 1, 1228800, 7, Make(12, -100000, -200, 0, -100), 2},
    {"offset_at_the_half_carrier_wrap_clock_plus_200ppm", "basic", 1, 1228800, 7, Make(15, 12490, 200, 0, -100), 2},
    {"echo_at_80_percent_of_the_guard", "basic", 1, 1228800, 7, Make(18, 3200, 40, 403, -3), 20},
    {"later_path_6dB_stronger", "basic", 1, 1228800, 7, Make(12, 0, 0, 102, 6), 20},
    {"two_equal_paths", "basic", 1, 1228800, 7, Make(10, 0, 0, 205, 0), 20},
    {"noise_7dB", "basic", 1, 1228800, 7, Make(7, 0, 0, 0, -100), 2},
    {"tone_10dB_below_the_signal", "basic", 1, 1228800, 7, WithTone(Make(10, -2500, 0, 0, -100), 50300, -10), 25},
    {"mode_II_worst", "announce", 2, 409600, 9, Make(8, -30300, -60, 102, -3), 40},
    {"mode_III_worst", "mode3", 3, 409600, 9, Make(8, 30300, 60, 41, -3), 60},
    {"mode_IV_worst", "mode4", 4, 614400, 7, Make(8, 30300, 60, 164, -3), 40},
};

class ImpairedChannel : public ::testing::TestWithParam<Channel> {};

TEST_P(ImpairedChannel, EveryFibOfTheCleanSignal) {
  const Channel& c = GetParam();
  const std::string base = radio_test::SharedRadioDir() + "/" + c.recording;
  std::vector<uint8_t> iq, truth;
  if (!radio_test::ReadFile(base + ".cu8", iq) || !radio_test::ReadFile(base + ".fic", truth))
    GTEST_SKIP() << "no " << base << ".cu8/.fic (set ENSCAN_SHARED_RADIO_DIR)";
  iq.resize(2 * c.samples);
  const radio::ModeParams& mode = *radio::ModeParamsFor(c.mode);
  const size_t fibs = c.frames * static_cast<size_t>(mode.fibsPerFrame());
  // Keeps the comparisons below inside the truth data.
  ASSERT_GE(truth.size(), fibs * 32);

  radio::Receiver receiver;
  const radio_test::Collected got =
      radio_test::Run(receiver, radio_test::Impair(radio_test::ToComplex(iq), c.impairment), 16384, false);
  const radio::ReceiverFigures f = receiver.Figures();
  EXPECT_EQ(f.mode, c.mode);
  EXPECT_EQ(f.syncLosses, 0u);
  EXPECT_NEAR(f.frequencyOffsetHz, c.impairment.frequencyOffsetHz, c.maxOffsetErrorHz);
  EXPECT_NEAR(f.sampleRateOffsetPpm, c.impairment.clockOffsetPpm, 3.0);
  // The count must match exactly before the bytes are compared: one FIB lost or added would shift
  // all those after it against the truth, and a shorter result would be read past its end.
  ASSERT_EQ(got.fibs.size(), fibs * 32);
  for (size_t i = 0; i < fibs; ++i) {
    EXPECT_TRUE(got.crc[i]) << "FIB " << i;
    EXPECT_EQ(0, std::memcmp(got.fibs.data() + 32 * i, truth.data() + 32 * i, 32)) << "FIB " << i;
  }
}

// The channel's name becomes part of the test's name, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Radio, ImpairedChannel, ::testing::ValuesIn(kChannels),
                         [](const ::testing::TestParamInfo<Channel>& param) { return std::string(param.param.name); });

}  // namespace
