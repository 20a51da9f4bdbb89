// Synchronisation: mode detection, null-symbol timing, fractional and integer carrier frequency offset,
// fine timing on the phase reference's impulse response, and the trackers of frame timing (clock offset)
// and carrier offset that follow a locked signal frame by frame.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "radio/fft.h"
#include "radio/mode_params.h"

namespace radio {

using Complex = std::complex<float>;

// ---------------- stages over a block of samples ----------------

// Cyclic-prefix metric of one mode: 2|sum x[n+m] conj(x[n+m+Tu])| / (E1 + E2) over Tg samples, its largest
// value in each stretch of Ts samples, the median of those. About 1 for the mode on air, < 0.3 otherwise.
// scratch holds n / Ts floats.
float CyclicPrefixScore(const ModeParams& mode, const Complex* x, size_t n, float* scratch);

struct NullSearch {
  bool found = false;
  int start = 0;         // a null symbol starts at x[start + j Tf] for every j; 0 <= start < Tf
  float dipRatio = 1;    // mean power over the null / mean power
};
// The energy dip of the null symbol, over the block folded onto one frame period. n >= Tf + Tnull.
// fold holds Tf doubles.
NullSearch FindNullSymbol(const ModeParams& mode, const Complex* x, size_t n, double* fold);

// sum conj(x[c]) x[c + Tu] over the guards of every symbol in the block, the first Tg/4 samples of each
// guard left out (timing error, echoes). firstNullStart may lie before x (negative).
std::complex<double> GuardCorrelation(const ModeParams& mode, const Complex* x, size_t n, int64_t firstNullStart);

// The carrier offset that a guard correlation shows: angle(A) fs / (2 pi Tu), within +- half a spacing.
double FractionalOffsetHz(const ModeParams& mode, std::complex<double> correlation);

// Integer carrier offset: correlation of neighbouring-carrier products of the PRS against the reference,
// for every shift within +- maxShift carriers, summed over PRS spectra.
struct CarrierShiftSearch {
  int maxShift = 0;
  std::vector<std::complex<double>> numerator;  // 2 maxShift + 1
  std::vector<double> denominator;
  std::vector<Complex> products;   // N: R[b] conj(R[b+1])
  std::vector<float> magnitudes;   // N: |R[b]| |R[b+1]|
};
struct CarrierShift {
  int shift = 0;     // carriers: the spectrum sits shift carriers high
  float score = 0;   // about 1 on a clean PRS
};
void InitCarrierShiftSearch(CarrierShiftSearch& search, const ModeParams& mode);
void ClearCarrierShiftSearch(CarrierShiftSearch& search);
// pairTurns[k + K/2] = (q_{k+1} - q_k) mod 4 for the pairs (k, k+1) of active carriers, -1 elsewhere.
void AccumulateCarrierShift(CarrierShiftSearch& search, const ModeParams& mode, const int8_t* pairTurns,
                            const Complex* spectrum);
CarrierShift BestCarrierShift(const CarrierShiftSearch& search);
void BuildPairTurns(const ModeParams& mode, int8_t* pairTurns);  // K values

// The channel impulse response of one PRS window: H = R conj(z), h = IFFT(H).
struct PrsImpulse {
  bool valid = false;    // peak-to-mean power above the acceptance level
  double delay = 0;      // the first path's useful part starts this many samples after the window (the
                         // first path: the earliest within 10 dB of the strongest, up to Tg before it)
  int advance = 0;       // samples from the first path to the strongest
  float peakToMean = 0;
};
constexpr float kPrsAcceptance = 20.0f;
// spectrum and reference hold N bins; scratch N values.
PrsImpulse AnalysePrs(const ModeParams& mode, const Complex* spectrum, const Complex* reference, Fft& fft,
                      Complex* scratch);

// x[i] *= e^{-j (phase0 + i step)} for i < n: removes a carrier offset.
void Derotate(const Complex* in, Complex* out, size_t n, double phase0, double step);

// ---------------- trackers ----------------

// Frame timing: this frame's PRS position plus the period fitted over the last frames (clock offset).
constexpr double kMaxClockOffset = 600e-6;  // a fitted period further from nominal is not believed

struct TimingTracker {
  static constexpr int kFrames = 20;
  int64_t frame[kFrames] = {};
  double position[kFrames] = {};
  int count = 0, newest = -1;
  double nominalPeriod = 0, period = 0;
};
void ResetTiming(TimingTracker& tracker, double nominalPeriod);
void AddTiming(TimingTracker& tracker, int64_t frame, double position);
// Forgets the positions (a jump: another path became the strongest, samples were lost) but keeps the period.
void RestartTiming(TimingTracker& tracker);
double PredictTiming(const TimingTracker& tracker, int64_t frame);  // needs one entry
inline double ClockOffsetPpm(const TimingTracker& t) { return (t.period / t.nominalPeriod - 1.0) * 1e6; }

// Carrier offset: the mean of the last measurements.
struct FrequencyTracker {
  static constexpr int kFrames = 10;
  double history[kFrames] = {};
  int count = 0, next = 0;
  double estimateHz = 0;
};
void ResetFrequency(FrequencyTracker& tracker, double hz);
void AddFrequency(FrequencyTracker& tracker, double hz);

// ---------------- acquisition ----------------

// Samples the acquisition looks at to tell the mode, and then for the mode (two frames and a little).
constexpr size_t kModeDetectionSamples = 131072;
size_t AcquisitionSamples(const ModeParams& mode);
constexpr float kModeScoreMinimum = 0.35f;
constexpr float kNullDipMaximum = 0.7f;
constexpr float kCarrierShiftMinimum = 0.25f;

enum class AcquireStatus { kFound, kNeedMore, kNoSignal };

struct Acquisition {
  int mode = 0;
  float modeScore = 0;
  double frequencyOffsetHz = 0;
  int prsCount = 0;          // PRSs accepted, at most 4
  int64_t prsFrame[4] = {};  // frame numbers, the block's first complete frame = 0
  double prsPosition[4] = {};// useful-part starts (strongest path), as indices into the block
  int prsAdvance[4] = {};
  double period = 0;         // samples per frame
  Complex dc = 0.0f;         // the block's mean, removed
};

struct Synchroniser {
  Synchroniser();
  std::unique_ptr<Fft> ffts[4];            // N = 2048, 512, 256, 1024 (index mode - 1)
  std::vector<Complex> reference[4];       // PRS bins per mode
  std::vector<int8_t> pairTurns[4];        // per mode, K values
  CarrierShiftSearch shifts[4];
  std::vector<float> scoreScratch;
  std::vector<double> fold;
  std::vector<Complex> window, spectrum, scratch;
  TimingTracker timing;
  FrequencyTracker frequency;
};

// Finds a DAB signal in x (n samples; DC is removed in place). forcedMode 1..4 skips the detection.
// kNeedMore: the mode is known (result.mode) but it needs AcquisitionSamples(mode) samples.
AcquireStatus Acquire(Synchroniser& sync, Complex* x, size_t n, int forcedMode, Acquisition& result);

}  // namespace radio
