// The streaming Receiver on the bundled mode II excerpt: its FIBs byte for byte, whatever the chunk size,
// the sample scale or the mode option; and inputs without a DAB signal, and a signal that goes and comes back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <random>
#include <thread>

#include "radio_test_support.h"

namespace {

using Complex = std::complex<float>;
using radio_test::Collected;

// Loads the excerpt and its FIBs anew for each test; a test that alters samples works on its own
// copy, because ExpectTruth still needs samples_.size() and truth_.
class Excerpt : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so the tests can index samples_ and
  // truth_ without checking them again.
  void SetUp() override {
    std::vector<uint8_t> iq;
    ASSERT_TRUE(radio_test::ReadFile(radio_test::RepoRadioDir() + "/announce-excerpt.cu8", iq));
    ASSERT_TRUE(radio_test::ReadFile(radio_test::RepoRadioDir() + "/announce-excerpt.fic", truth_));
    // Five mode II frames of three 32-byte FIBs: 480 bytes.
    ASSERT_EQ(truth_.size(), 15u * 32);
    samples_ = radio_test::ToComplex(iq);
  }

  // Needs a receiver that has been given exactly one excerpt's worth of samples, since the figures
  // are running totals. A failed ASSERT leaves this helper but not the calling test.
  void ExpectTruth(const Collected& got, const radio::Receiver& receiver, const char* what) {
    ASSERT_EQ(got.fibs.size(), truth_.size()) << what;
    EXPECT_EQ(0, std::memcmp(got.fibs.data(), truth_.data(), truth_.size())) << what;
    for (size_t i = 0; i < got.crc.size(); ++i) {
      EXPECT_TRUE(got.crc[i]) << what << " FIB " << i;
      // FIBs arrive three to a frame, in order: i = 7 must be frame 2, index 1.
      EXPECT_EQ(got.meta[i].frame, i / 3) << what;
      EXPECT_EQ(got.meta[i].indexInFrame, static_cast<int>(i % 3)) << what;
    }
    const radio::ReceiverFigures f = receiver.Figures();
    EXPECT_EQ(f.mode, 2) << what;
    EXPECT_TRUE(f.locked) << what;
    EXPECT_EQ(f.frames, 5u) << what;
    EXPECT_EQ(f.fibs, 15u) << what;
    EXPECT_EQ(f.fibsCrcGood, 15u) << what;
    // Counts what was pushed, including samples that belong to no delivered frame.
    EXPECT_EQ(f.samples, samples_.size()) << what;
    EXPECT_EQ(f.syncLosses, 0u) << what;
    EXPECT_TRUE(receiver.SignalFound()) << what;
  }

  std::vector<Complex> samples_;
  std::vector<uint8_t> truth_;
};

TEST_F(Excerpt, SameFibsAndPositionsForEveryChunkSize) {
  std::vector<radio::FibOut> reference;
  // 4096 divides the 49,152-sample frame, so it cuts each frame at the same twelve places; 7 does
  // not, so its cuts drift from frame to frame. With 1, all state has to survive between calls.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
    radio::Receiver receiver;
    const Collected got = radio_test::Run(receiver, samples_, chunk, false);
    ExpectTruth(got, receiver, ("chunk " + std::to_string(chunk)).c_str());
    // The first chunk size sets the reference and is checked against the known geometry; the later
    // ones are compared with it.
    if (reference.empty()) {
      reference = got.meta;
      // Frames 49,152 samples apart; the first PRS begins after the first null (664 samples, the
      // recording starting a few samples into it).
      ASSERT_EQ(reference.size(), 15u);
      // The recording starts 22 samples into its null, so the PRS is expected at 664 - 22 = 642,
      // counted from the first sample pushed.
      EXPECT_NEAR(static_cast<double>(reference[0].sampleOffset), 664 - 22, 4);
      // With three FIBs to a frame, entries 0 and 3 are the first FIBs of frames 0 and 1.
      EXPECT_NEAR(static_cast<double>(reference[3].sampleOffset - reference[0].sampleOffset), 49152, 1);
      continue;
    }
    // Exact, unlike the tolerances above: chunking must not move a position by even one sample.
    for (size_t i = 0; i < got.meta.size(); ++i) EXPECT_EQ(got.meta[i].sampleOffset, reference[i].sampleOffset) << chunk;
  }
}

TEST_F(Excerpt, ForcedModeDecodesAsDetectedAndTheWrongModeFindsNothing) {
  {
    radio::ReceiverOptions options;
    options.mode = 2;
    radio::Receiver receiver(options);
    ExpectTruth(radio_test::Run(receiver, samples_, 4096), receiver, "forced mode II");
  }
  // A forced mode must not fall back to detection: the same samples that decode in mode II have to
  // give no frame at all here.
  for (int wrong : {1, 3, 4}) {
    radio::ReceiverOptions options;
    options.mode = wrong;
    radio::Receiver receiver(options);
    const Collected got = radio_test::Run(receiver, samples_, 4096);
    EXPECT_TRUE(got.fibs.empty()) << "forced mode " << wrong;
    EXPECT_FALSE(receiver.SignalFound()) << "forced mode " << wrong;
    EXPECT_EQ(receiver.Figures().frames, 0u) << "forced mode " << wrong;
  }
}

TEST_F(Excerpt, AnySampleScaleAndFiguresOfACleanSignal) {
  // The scales span more than seven decades, so a fixed amplitude threshold anywhere in the
  // receiver would fail at one end.
  for (float scale : {1e-4f, 1.0f, 3000.0f}) {
    std::vector<Complex> scaled = samples_;
    for (Complex& s : scaled) s *= scale;
    radio::ReceiverOptions options;
    // The ppm figure needs a tuning frequency to relate to: 0.01 ppm of 227.36 MHz is about 2.3
    // Hz, so the Hz check below is the tighter of the two.
    options.tuningHz = 227.36e6;
    radio::Receiver receiver(options);
    ExpectTruth(radio_test::Run(receiver, scaled, 8192), receiver, "scaled");
    const radio::ReceiverFigures f = receiver.Figures();
    EXPECT_NEAR(f.frequencyOffsetHz, 0.0, 1.0) << scale;
    EXPECT_NEAR(f.frequencyOffsetPpm, 0.0, 0.01) << scale;
    EXPECT_NEAR(f.sampleRateOffsetPpm, 0.0, 1.0) << scale;
    EXPECT_GT(f.snrDb, 30.0) << scale;
  }
}

TEST_F(Excerpt, ResetStartsAgainAndKeepsTheCounters) {
  radio::Receiver receiver;
  Collected first = radio_test::Run(receiver, samples_, 4096);
  // Without a decoded first pass the unlocked state checked after Reset would prove nothing.
  ASSERT_EQ(first.fibs.size(), truth_.size());
  receiver.Reset();
  EXPECT_FALSE(receiver.SignalFound());
  EXPECT_FALSE(receiver.Figures().locked);
  EXPECT_EQ(receiver.Figures().mode, 0);
  const Collected again = radio_test::Run(receiver, samples_, 4096);
  ASSERT_EQ(again.fibs.size(), truth_.size());
  EXPECT_EQ(0, std::memcmp(again.fibs.data(), truth_.data(), truth_.size()));
  const radio::ReceiverFigures f = receiver.Figures();
  // Totals cover both passes, 15 + 15 FIBs and 5 + 5 frames, which is why ExpectTruth can't be
  // used here.
  EXPECT_EQ(f.fibs, 30u);
  EXPECT_EQ(f.frames, 10u);
  EXPECT_EQ(f.samples, 2 * samples_.size());
  // Offsets go on counting from the very first sample pushed, not from the Reset.
  EXPECT_GE(again.meta[0].sampleOffset, samples_.size());
}

TEST_F(Excerpt, ASignalThatGoesAndComesBackIsFoundAgainAndTheLossCounted) {
  // The excerpt, a second of silence (receiver noise only), the excerpt again.
  std::mt19937 random(3);
  // A deviation of 0.002 is about a quarter of one u8 step (1/128), far below the signal; the
  // fixed seed repeats the same noise on each run.
  std::normal_distribution<float> gauss(0.0f, 0.002f);
  std::vector<Complex> input = samples_;
  for (int i = 0; i < 2048000; ++i) input.emplace_back(gauss(random), gauss(random));
  input.insert(input.end(), samples_.begin(), samples_.end());
  radio::Receiver receiver;
  const Collected got = radio_test::Run(receiver, input, 4096);
  const radio::ReceiverFigures f = receiver.Figures();
  EXPECT_EQ(f.syncLosses, 1u);
  EXPECT_TRUE(receiver.SignalFound());
  // Also guards the unsigned subtraction below, which would wrap with fewer than 15 FIBs.
  ASSERT_GT(got.fibs.size(), truth_.size());
  EXPECT_EQ(0, std::memcmp(got.fibs.data(), truth_.data(), truth_.size()));
  // After the return: whole frames, CRC-good, equal to the excerpt's own FIBs of the same frames.
  const size_t after = got.fibs.size() / 32 - 15;
  EXPECT_GE(after, 3u);
  // Frames are delivered whole, so the FIBs after the return come in threes.
  EXPECT_EQ(after % 3, 0u);
  for (size_t i = 15; i < got.crc.size(); ++i) EXPECT_TRUE(got.crc[i]) << i;
  // Finding the signal again may cost the first frames, so the end of the truth is compared. With
  // after = 12 the comparison starts at truth byte 480 - 384 = 96, the first FIB of frame 1.
  EXPECT_EQ(0, std::memcmp(got.fibs.data() + 15 * 32, truth_.data() + truth_.size() - after * 32, after * 32));
}

TEST_F(Excerpt, SamplesThatAreNotNumbersCostOnlyTheFrameTheyHit) {
  // NaN and infinities in the first window the acquisition looks at, and over the MSC part of frame 2
  // (the guards its carrier offset is measured on); then over the FIC symbols of frame 3.
  std::vector<Complex> input = samples_;
  const float nan = std::nanf(""), inf = INFINITY;
  for (size_t i = 30000; i < 30500; ++i) input[i] = {nan, 0.0f};
  for (size_t i = 120000; i < 121000; ++i) input[i] = {i % 2 ? inf : -inf, nan};
  radio::Receiver receiver;
  ExpectTruth(radio_test::Run(receiver, input, 4096), receiver, "not numbers outside the FIC");
  // Frame 3's PRS starts near 147456 + 642 = 148098 and a mode II symbol is 638 samples, so 148820
  // to 149420 begins 84 samples into the first FIC symbol and ends in the second. The PRS stays
  // intact, so the frame is still delivered and the FIB count below holds. The earlier bad
  // stretches remain in the input.
  for (size_t i = 3 * 49152 + 664 + 700; i < 3 * 49152 + 664 + 1300; ++i) input[i] = {nan, nan};
  radio::Receiver again;
  const Collected got = radio_test::Run(again, input, 4096);
  ASSERT_EQ(got.fibs.size(), truth_.size());
  for (size_t i = 0; i < 15; ++i) {
    if (i / 3 == 3) continue;  // frame 3 is lost
    EXPECT_TRUE(got.crc[i]) << i;
    EXPECT_EQ(0, std::memcmp(got.fibs.data() + 32 * i, truth_.data() + 32 * i, 32)) << i;
  }
  // Four untouched frames of three FIBs.
  EXPECT_GE(again.Figures().fibsCrcGood, 12u);
  // A NaN taken into a running estimate would stay there, as any sum with it is NaN again.
  EXPECT_TRUE(std::isfinite(again.Figures().frequencyOffsetHz));
  EXPECT_TRUE(std::isfinite(again.Figures().snrDb));
}

struct NoSignal {
  const char* name;
  int kind;  // 0 zeros, 1 noise, 2 tone, 3 tone plus noise, 4 full-scale square wave
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoSignal.
void PrintTo(const NoSignal& c, std::ostream* os) { *os << c.name; }

class WithoutSignal : public ::testing::TestWithParam<NoSignal> {};

TEST_P(WithoutSignal, NothingIsFoundAndNothingComesOut) {
  std::mt19937 random(5);
  std::normal_distribution<float> gauss(0.0f, 0.25f);
  std::vector<Complex> input(1 << 20);  // half a second
  for (size_t i = 0; i < input.size(); ++i) {
    // 0.0123 radians a sample is about 4 kHz at 2.048 MHz.
    const Complex tone = std::polar(0.3f, 0.0123f * static_cast<float>(i));
    switch (GetParam().kind) {
      case 0: input[i] = 0.0f; break;
      case 1: input[i] = {gauss(random), gauss(random)}; break;
      case 2: input[i] = tone; break;
      case 3: input[i] = tone + Complex(gauss(random), gauss(random)) * 0.1f; break;
      // Flips every 1000 samples: strictly periodic edges, but no drop in power like a null
      // symbol.
      default: input[i] = (i / 1000) % 2 ? Complex(1, 1) : Complex(-1, -1); break;
    }
  }
  radio::Receiver receiver;
  const Collected got = radio_test::Run(receiver, input, 10000);
  EXPECT_FALSE(receiver.SignalFound());
  EXPECT_TRUE(got.fibs.empty());
  // Soft bits must not leak out either, even where no FIB would pass its CRC.
  EXPECT_TRUE(got.blocks.empty());
  const radio::ReceiverFigures f = receiver.Figures();
  EXPECT_FALSE(f.locked);
  EXPECT_EQ(f.frames, 0u);
  // Samples are counted without a signal too, which shows that the input was really taken in.
  EXPECT_EQ(f.samples, input.size());
}

// The names become part of the test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Radio, WithoutSignal,
                         ::testing::Values(NoSignal{"zeros", 0}, NoSignal{"noise", 1}, NoSignal{"tone", 2},
                                           NoSignal{"tone_and_noise", 3}, NoSignal{"square_wave", 4}),
                         [](const ::testing::TestParamInfo<NoSignal>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

struct Watch {
  radio::Receiver* receiver;
  uint64_t fibsSeen = 0;
  bool consistent = true;
};

// Runs inside Push, on the pushing thread, and calls back into the receiver: a non-recursive lock
// held by Push during delivery would hang here.
void CheckFiguresInSink(void* context, const radio::FibOut& fib) {
  auto* w = static_cast<Watch*>(context);
  const radio::ReceiverFigures f = w->receiver->Figures();
  ++w->fibsSeen;
  // Inside the sink the figures already count the frame being delivered.
  if (f.frames != fib.frame + 1 || f.fibs < w->fibsSeen || !w->receiver->SignalFound()) w->consistent = false;
}

TEST_F(Excerpt, FiguresReadFromTheSinkAndFromAnotherThread) {
  radio::Receiver receiver;
  Watch watch{&receiver};
  receiver.SetSink(CheckFiguresInSink, &watch);
  std::atomic<bool> done{false};
  // Written by the reader thread alone and read here after join(), so these need no atomics; done
  // is shared while both threads run and does.
  uint64_t polls = 0, lastSamples = 0;
  bool monotonic = true;
  std::thread reader([&] {
    while (!done.load()) {
      const radio::ReceiverFigures f = receiver.Figures();
      monotonic = monotonic && f.samples >= lastSamples;
      lastSamples = f.samples;
      (void)receiver.SignalFound();
      ++polls;
    }
  });
  // Pushes directly because Run would replace the sink with its own.
  for (size_t at = 0; at < samples_.size(); at += 2048) receiver.Push(samples_.data() + at, std::min<size_t>(2048, samples_.size() - at));
  // Must come before join(), or the reader would loop forever.
  done = true;
  reader.join();
  EXPECT_EQ(watch.fibsSeen, 15u);
  EXPECT_TRUE(watch.consistent);
  EXPECT_TRUE(monotonic);
  EXPECT_GT(polls, 0u);
  EXPECT_EQ(receiver.Figures().samples, samples_.size());
}

}  // namespace
