// The front end on the shared IQ recordings: the channel bits of every FIC block against the truth FIBs
// coded as the transmitter codes them, and (with the FIC decoder) the FIBs against the truth byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "radio/mode_params.h"
#include "radio_test_support.h"

namespace {

using radio_test::Collected;

struct Recording {
  const char* name;
  int mode;
  size_t truthFibs;
  double maxChannelBitErrorRate;  // hard decisions of the soft bits against the coded truth
};

const Recording kRecordings[] = {
    {"basic", 1, 636, 0.0},
    {"basic-realistic", 1, 624, 0.05},
    {"announce", 2, 627, 0.0},
    {"mode3", 3, 836, 0.0},
    {"mode4", 4, 630, 0.0},
};

void PrintTo(const Recording& r, std::ostream* os) { *os << r.name; }

class SharedRecording : public ::testing::TestWithParam<Recording> {};

TEST_P(SharedRecording, ChannelBitsAndFibsMatchTheTruth) {
  const Recording& r = GetParam();
  const std::string base = radio_test::SharedRadioDir() + "/" + r.name;
  std::vector<uint8_t> iq, truth;
  if (!radio_test::ReadFile(base + ".cu8", iq) || !radio_test::ReadFile(base + ".fic", truth))
    GTEST_SKIP() << "no " << base << ".cu8/.fic (set ENSCAN_SHARED_RADIO_DIR)";
  ASSERT_EQ(truth.size(), r.truthFibs * 32);
  const radio::ModeParams& mode = *radio::ModeParamsFor(r.mode);

  radio::Receiver receiver;
  const Collected got = radio_test::Run(receiver, radio_test::ToComplex(iq), 65536);
  const radio::ReceiverFigures figures = receiver.Figures();
  std::printf("%s: mode %d, %llu frames, offset %.1f Hz, clock %.2f ppm, SNR %.1f dB, %llu/%llu FIBs good\n", r.name,
              figures.mode, static_cast<unsigned long long>(figures.frames), figures.frequencyOffsetHz,
              figures.sampleRateOffsetPpm, figures.snrDb, static_cast<unsigned long long>(figures.fibsCrcGood),
              static_cast<unsigned long long>(figures.fibs));
  EXPECT_EQ(figures.mode, r.mode);
  EXPECT_EQ(figures.syncLosses, 0u);
  EXPECT_TRUE(receiver.SignalFound());
  ASSERT_EQ(got.blocks.size(), r.truthFibs / mode.fibsPerCif);

  size_t errors = 0, bits = 0;
  for (size_t b = 0; b < got.blocks.size(); ++b) {
    const std::vector<uint8_t> coded = radio_test::EncodeFicBlock(truth.data() + b * mode.fibsPerCif * 32, mode.fibsPerCif);
    ASSERT_EQ(coded.size(), got.blocks[b].size());
    for (size_t i = 0; i < coded.size(); ++i) errors += (got.blocks[b][i] > 0 ? 0u : 1u) != coded[i];
    bits += coded.size();
  }
  const double ber = static_cast<double>(errors) / static_cast<double>(bits);
  std::printf("%s: channel bit error rate %.5f (%zu of %zu)\n", r.name, ber, errors, bits);
  EXPECT_LE(ber, r.maxChannelBitErrorRate);

  if (figures.fibs == 0) GTEST_SKIP() << "no FIC decoder in this build: channel bits checked only";
  ASSERT_EQ(got.fibs.size(), truth.size());
  for (size_t f = 0; f < r.truthFibs; ++f) {
    EXPECT_EQ(0, std::memcmp(got.fibs.data() + 32 * f, truth.data() + 32 * f, 32)) << r.name << " FIB " << f;
    EXPECT_TRUE(got.crc[f]) << r.name << " FIB " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Radio, SharedRecording, ::testing::ValuesIn(kRecordings),
                         [](const ::testing::TestParamInfo<Recording>& param) {
                           std::string n = param.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace

namespace {

// A recording that starts anywhere in a frame: the first frame delivered is the first whose whole PRS
// symbol (guard included) was pushed, the last the last whose FIC symbols were; nothing else, in order.
TEST(SharedRecordingStart, AnyStartGivesExactlyTheFramesInside) {
  std::vector<uint8_t> iq, truth;
  const std::string base = radio_test::SharedRadioDir() + "/basic";
  if (!radio_test::ReadFile(base + ".cu8", iq) || !radio_test::ReadFile(base + ".fic", truth))
    GTEST_SKIP() << "no " << base << ".cu8/.fic (set ENSCAN_SHARED_RADIO_DIR)";
  const std::vector<std::complex<float>> all = radio_test::ToComplex(iq);
  const radio::ModeParams& mode = *radio::ModeParamsFor(1);
  const long firstNull = -22;  // the recording starts 22 samples into its first null
  const long end = 1400000;
  for (long cut : {2634L, 2635L, 100000L, 199200L, 199300L}) {
    const std::vector<std::complex<float>> x(all.begin() + cut, all.begin() + end);
    radio::Receiver receiver;
    const Collected got = radio_test::Run(receiver, x, 65536, false);
    long first = 0, last = -1;
    while (firstNull + first * mode.frameLength + mode.nullLength < cut) ++first;
    while (firstNull + (last + 1) * mode.frameLength + mode.nullLength + (mode.ficSymbols + 1) * mode.symbolLength <= end) ++last;
    const size_t fibs = static_cast<size_t>(last - first + 1) * 12;
    ASSERT_EQ(got.fibs.size(), fibs * 32) << "cut " << cut;
    EXPECT_EQ(0, std::memcmp(got.fibs.data(), truth.data() + first * 12 * 32, fibs * 32)) << "cut " << cut;
    EXPECT_EQ(receiver.Figures().fibsCrcGood, fibs) << "cut " << cut;
    // Offsets count from the first sample pushed.
    EXPECT_NEAR(static_cast<double>(got.meta[0].sampleOffset), firstNull + first * mode.frameLength + mode.nullLength - cut, 2) << cut;
  }
}

}  // namespace
