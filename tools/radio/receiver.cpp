// The streaming front end: a ring of samples, acquisition until a DAB signal is found, then frame by
// frame: PRS timing, FFT of the PRS and FIC symbols, differential demapping, FIC blocks, FIC decoder.
#include "radio/receiver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "radio/demapper.h"
#include "radio/fic_decoder.h"
#include "radio/mode_params.h"
#include "radio/synchroniser.h"

namespace radio {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kRingBits = 19;  // 524288 samples: two mode I frames and the acquisition's margin
constexpr int64_t kRingSize = int64_t{1} << kRingBits;
constexpr int kLossFrames = 4;      // PRS missing in this many frames running: lock lost
constexpr double kTimingJump = 3.0; // samples: a PRS this far from its prediction restarts the period fit
constexpr int kMaxBins = 2048, kMaxCarriers = 1536, kMaxFicBits = 9216, kMaxFibsPerFrame = 12;

double Wrap(double a) { return std::remainder(a, 2 * kPi); }
}  // namespace

struct Receiver::State {
  explicit State(const ReceiverOptions& o) : options(o) {
    ring.assign(static_cast<size_t>(kRingSize), 0.0f);
    acquisition.assign(AcquisitionSamples(*ModeParamsFor(1)), 0.0f);
    for (int m = 1; m <= 4; ++m) InitDemapper(demappers[m - 1], *ModeParamsFor(m));
    for (auto& b : bins) b.assign(kMaxBins, 0.0f);
    window.assign(kMaxBins, 0.0f);
    power.assign(kMaxCarriers, 0.0f);
    soft.assign(kMaxFicBits, 0.0f);
    bits.assign(kMaxFicBits, 0);
    if (options.mode < 0 || options.mode > 4) options.mode = 0;
  }

  ReceiverOptions options;
  FibSink sink = nullptr;
  void* sinkContext = nullptr;
  FicBlockSink blockSink = nullptr;
  void* blockContext = nullptr;

  std::vector<Complex> ring;
  int64_t written = 0;  // samples pushed since construction; ring index = position & (kRingSize - 1)

  Synchroniser sync;
  Demapper demappers[4];
  std::vector<Complex> acquisition, window;
  std::vector<Complex> bins[2];
  std::vector<float> power, soft;
  std::vector<int8_t> bits;
  FicDecoder decoder;
  uint8_t fibs[32 * kMaxFibsPerFrame] = {};

  // Acquisition
  bool tracking = false;
  bool signalFound = false;
  int64_t acquisitionStart = 0;
  int pendingMode = 0;

  // Tracking
  const ModeParams* mode = nullptr;
  int64_t frameNumber = 0;
  int missed = 0;
  Complex dc = 0.0f;
  bool havePrevious = false;
  double previousPosition = 0, previousStep = 0;
  double noisePower = 0, signalPower = 0;
  bool haveSnr = false;

  ReceiverFigures figures;  // the working copy, this thread's
  // What Figures() and SignalFound() answer, from any thread.
  mutable std::mutex publishLock;
  ReceiverFigures published;
  bool publishedSignalFound = false;
  std::atomic<uint64_t> publishedSamples{0};  // apart: it changes at every Push
  bool dirty = false;                        // figures changed since the last Publish
  // Push calls Process only once this many samples are in: a chunk of 1 costs a comparison.
  int64_t wakeAt = 0;
  int64_t oldestKept = 0;  // OldestNeeded() as of the last Process

  void Publish() {
    std::lock_guard<std::mutex> hold(publishLock);
    published = figures;
    publishedSignalFound = signalFound;
    publishedSamples.store(figures.samples, std::memory_order_relaxed);
    dirty = false;
  }

  int64_t OldestNeeded() const {
    if (!tracking) return acquisitionStart;
    const double prs = havePrevious ? previousPosition : PredictTiming(sync.timing, frameNumber);
    return static_cast<int64_t>(std::floor(prs)) - mode->guard - mode->nullLength - 2 * mode->guard;
  }

  void Read(int64_t start, size_t n, Complex* out) const {
    const size_t at = static_cast<size_t>(start & (kRingSize - 1));
    const size_t first = std::min(n, static_cast<size_t>(kRingSize) - at);
    std::memcpy(out, ring.data() + at, first * sizeof(Complex));
    if (first < n) std::memcpy(out + first, ring.data(), (n - first) * sizeof(Complex));
  }

  bool Available(int64_t start, int64_t end) const {
    return start >= 0 && start >= written - kRingSize && end <= written;
  }

  void Process();
  bool Acquire();
  bool TrackFrame();
  void LoseLock();
  void Spectrum(int64_t start, int64_t reference, double fraction, Complex* out);
  void MoveWindow(Complex* spectrum, double fraction) const;
  void MeasureFrequency();
  void MeasureSnr(double prsPosition, const Complex* prsBins);
  void Deliver(int64_t prsStart);
};

void Receiver::State::LoseLock() {
  tracking = false;
  figures.locked = false;
  ++figures.syncLosses;
  acquisitionStart = written;
  pendingMode = 0;
}

// DC removed, carrier offset removed (phase counted from sample `reference`, so that every symbol of a
// frame shares it), FFT, and the window's start moved by `fraction` samples (bin k times
// e^{+j 2 pi k fraction / N}).
void Receiver::State::Spectrum(int64_t start, int64_t reference, double fraction, Complex* out) {
  const int n = mode->fftSize;
  Read(start, static_cast<size_t>(n), window.data());
  Complex mean = 0.0f;
  for (int i = 0; i < n; ++i) {
    Complex& v = window[static_cast<size_t>(i)];
    // Samples that are not numbers count as 0 (and keep the estimates finite).
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) v = 0.0f;
    v -= dc;
    mean += v;
  }
  // The DC estimate follows slowly: the carriers' share of a window's mean averages out over windows.
  dc += mean * (0.02f / static_cast<float>(n));
  const double step = 2 * kPi * sync.frequency.estimateHz / kSampleRate;
  Derotate(window.data(), window.data(), static_cast<size_t>(n), static_cast<double>(start - reference) * step, step);
  sync.ffts[mode->mode - 1]->Forward(window.data(), out);
  MoveWindow(out, fraction);
}

// Bin k times e^{+j 2 pi k fraction / N}: the spectrum of the window that starts `fraction` samples later.
void Receiver::State::MoveWindow(Complex* spectrum, double fraction) const {
  if (fraction == 0.0) return;
  const int n = mode->fftSize, half = mode->carriers / 2;
  const double turn = 2 * kPi * fraction / n;
  for (int k = -half; k <= half; ++k) {
    if (k == 0) continue;
    const double a = turn * k;
    spectrum[(k + n) % n] *= Complex(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
  }
}

// The carrier offset over the guards of the previous frame, against the offset in use (so that it
// stays far from the wrap), into the tracker's average.
void Receiver::State::MeasureFrequency() {
  const int tu = mode->fftSize, tg = mode->guard;
  double re = 0, im = 0;
  for (int l = 0; l < mode->symbols; ++l) {
    const int64_t guardStart =
        static_cast<int64_t>(std::llround(previousPosition + l * previousStep)) - tg + tg / 4;
    if (!Available(guardStart, guardStart + tg + tu)) continue;
    for (int64_t i = guardStart; i < guardStart + tg - tg / 4; ++i) {
      const Complex a = ring[static_cast<size_t>(i & (kRingSize - 1))] - dc;
      const Complex b = ring[static_cast<size_t>((i + tu) & (kRingSize - 1))] - dc;
      re += static_cast<double>(a.real()) * b.real() + static_cast<double>(a.imag()) * b.imag();
      im += static_cast<double>(a.real()) * b.imag() - static_cast<double>(a.imag()) * b.real();
    }
  }
  if ((re == 0 && im == 0) || !std::isfinite(re) || !std::isfinite(im)) return;
  const double inUse = sync.frequency.estimateHz;
  const double residual = Wrap(std::atan2(im, re) - 2 * kPi * inUse * tu / kSampleRate);
  AddFrequency(sync.frequency, inUse + residual / (2 * kPi) * mode->carrierSpacingHz());
}

// In-band SNR: the median carrier power in a Tu window in the middle of the null (TII carriers do not
// move a median) against the mean PRS carrier power, both averaged over frames.
void Receiver::State::MeasureSnr(double prsPosition, const Complex* prsBins) {
  const int n = mode->fftSize, half = mode->carriers / 2;
  const int64_t nullStart = static_cast<int64_t>(std::llround(prsPosition)) - mode->guard - mode->nullLength;
  const int64_t start = nullStart + (mode->nullLength - n) / 2;
  if (!Available(start, start + n)) return;
  Complex* nullBins = bins[1].data();  // free between frames
  Spectrum(start, start, 0.0, nullBins);
  double prs = 0;
  size_t count = 0;
  for (int k = -half; k <= half; ++k) {
    if (k == 0) continue;
    const size_t b = static_cast<size_t>((k + n) % n);
    power[count++] = std::norm(nullBins[b]);
    prs += std::norm(prsBins[b]);
  }
  std::nth_element(power.begin(), power.begin() + static_cast<long>(count / 2), power.begin() + static_cast<long>(count));
  // The median of an exponential distribution is ln 2 times its mean.
  const double noise = power[count / 2] / 0.6931471805599453;
  const double signal = prs / static_cast<double>(count) - noise;
  if (!haveSnr) {
    noisePower = noise;
    signalPower = signal;
    haveSnr = true;
  } else {
    noisePower += 0.1 * (noise - noisePower);
    signalPower += 0.1 * (signal - signalPower);
  }
  figures.snrDb = noisePower > 0 ? 10.0 * std::log10(std::max(signalPower, noisePower * 1e-3) / noisePower) : 99.0;
}

bool Receiver::State::TrackFrame() {
  const ModeParams& m = *mode;
  const double predicted = PredictTiming(sync.timing, frameNumber);
  const double step = m.symbolLength * sync.timing.period / m.frameLength;
  const double backoff = m.guard / 8;
  const int64_t needed = static_cast<int64_t>(std::ceil(predicted - backoff + m.ficSymbols * step)) + m.fftSize + m.guard;
  if (written < needed) {
    wakeAt = needed;
    return false;
  }

  if (havePrevious) MeasureFrequency();
  havePrevious = false;
  const int64_t reference = static_cast<int64_t>(std::llround(predicted));
  Complex* prs = bins[0].data();
  int64_t prsWindow = std::llround(predicted - backoff);
  if (!Available(prsWindow, prsWindow + m.fftSize)) {
    // The first frame after acquisition may start before the oldest sample kept.
    ++frameNumber;
    return true;
  }
  Spectrum(prsWindow, reference, 0.0, prs);
  const PrsImpulse impulse = AnalysePrs(m, prs, sync.reference[m.mode - 1].data(), *sync.ffts[m.mode - 1],
                                        sync.scratch.data());
  if (!impulse.valid) {
    ++frameNumber;
    if (++missed >= kLossFrames) LoseLock();
    return true;
  }
  missed = 0;
  const double position = static_cast<double>(prsWindow) + impulse.delay;
  if (std::fabs(position - predicted) > kTimingJump) RestartTiming(sync.timing);
  AddTiming(sync.timing, frameNumber, position);
  const double symbolStep = m.symbolLength * sync.timing.period / m.frameLength;
  const double prsTarget = position - backoff;
  if (std::fabs(prsTarget - static_cast<double>(prsWindow)) > 1.0) {
    // Far from the prediction: a window of its own, clear of the null and of the next symbol.
    prsWindow = std::llround(prsTarget);
    Spectrum(prsWindow, reference, prsTarget - static_cast<double>(prsWindow), prs);
  } else {
    MoveWindow(prs, prsTarget - static_cast<double>(prsWindow));
  }
  MeasureSnr(position, prs);

  Complex* previous = prs;
  Complex* current = bins[1].data();
  const Demapper& demapper = demappers[m.mode - 1];
  const int symbolBits = m.bitsPerSymbol();
  for (int l = 1; l <= m.ficSymbols; ++l) {
    const double target = prsTarget + l * symbolStep;
    const int64_t start = std::llround(target);
    Spectrum(start, reference, target - static_cast<double>(start), current);
    DemapSymbol(demapper, previous, current, soft.data() + (l - 1) * symbolBits);
    std::swap(previous, current);
  }
  const size_t ficBits = static_cast<size_t>(m.ficSymbols * symbolBits);
  QuantiseSoftBits(soft.data(), ficBits, SoftBitScale(soft.data(), ficBits), bits.data());

  havePrevious = true;
  previousPosition = position;
  previousStep = symbolStep;
  Deliver(static_cast<int64_t>(std::llround(position)) - m.guard);
  ++frameNumber;
  return true;
}

void Receiver::State::Deliver(int64_t prsStart) {
  const ModeParams& m = *mode;
  const uint64_t frame = figures.frames++;
  int decoded = 0;
  for (int c = 0; c < m.cifsPerFrame; ++c) {
    const int8_t* block = bits.data() + c * m.ficBlockBits;
    if (blockSink) blockSink(blockContext, FicBlockOut{block, m.ficBlockBits, frame, c});
    decoded += DecodeFicBlock(decoder, block, m.ficBlockBits, fibs + 32 * decoded);
  }
  bool good[kMaxFibsPerFrame];
  for (int f = 0; f < decoded; ++f) {
    good[f] = FibCrcOk(fibs + 32 * f);
    ++figures.fibs;
    if (good[f]) ++figures.fibsCrcGood;
  }
  Publish();  // a sink asking for the figures sees this frame counted
  if (!sink) return;
  const uint64_t offset = static_cast<uint64_t>(std::max<int64_t>(prsStart, 0));
  for (int f = 0; f < decoded; ++f) sink(sinkContext, FibOut{fibs + 32 * f, frame, f, offset, good[f]});
}

bool Receiver::State::Acquire() {
  const int known = options.mode ? options.mode : pendingMode;
  const size_t required = known ? AcquisitionSamples(*ModeParamsFor(known)) : kModeDetectionSamples;
  if (written - acquisitionStart < static_cast<int64_t>(required)) {
    wakeAt = acquisitionStart + static_cast<int64_t>(required);
    return false;
  }
  Read(acquisitionStart, required, acquisition.data());
  Acquisition found;
  const AcquireStatus status = radio::Acquire(sync, acquisition.data(), required, known, found);
  if (status == AcquireStatus::kNeedMore) {
    pendingMode = found.mode;
    return true;
  }
  if (status == AcquireStatus::kNoSignal) {
    // Nothing here. No mode: every sample is looked at once. A mode but no frame: half a window on,
    // in case the signal began inside this one.
    acquisitionStart += static_cast<int64_t>(known ? std::max<size_t>(required / 2, kModeDetectionSamples / 2) : required);
    pendingMode = 0;
    return true;
  }
  mode = ModeParamsFor(found.mode);
  figures.mode = found.mode;
  figures.locked = true;
  signalFound = true;
  tracking = true;
  pendingMode = 0;
  dc = found.dc;
  ResetTiming(sync.timing, mode->frameLength);
  sync.timing.period = found.period;
  for (int i = 0; i < found.prsCount; ++i)
    AddTiming(sync.timing, found.prsFrame[i], static_cast<double>(acquisitionStart) + found.prsPosition[i]);
  ResetFrequency(sync.frequency, found.frequencyOffsetHz);
  frameNumber = 0;
  missed = 0;
  havePrevious = false;
  haveSnr = false;
  return true;
}

void Receiver::State::Process() {
  bool progressed = false;
  while (tracking ? TrackFrame() : Acquire()) progressed = true;
  oldestKept = OldestNeeded();
  if (!progressed) return;
  dirty = true;
  if (tracking) {
    figures.frequencyOffsetHz = sync.frequency.estimateHz;
    figures.frequencyOffsetPpm = options.tuningHz > 0 ? sync.frequency.estimateHz / options.tuningHz * 1e6 : 0.0;
    figures.sampleRateOffsetPpm = ClockOffsetPpm(sync.timing);
  }
}

Receiver::Receiver(const ReceiverOptions& options) : state_(std::make_unique<State>(options)) {}
Receiver::~Receiver() = default;

void Receiver::SetSink(FibSink sink, void* context) {
  state_->sink = sink;
  state_->sinkContext = context;
}

void Receiver::SetFicBlockSink(FicBlockSink sink, void* context) {
  state_->blockSink = sink;
  state_->blockContext = context;
}

void Receiver::Push(const std::complex<float>* samples, size_t count) {
  State& s = *state_;
  while (count > 0) {
    int64_t free = kRingSize - (s.written - s.oldestKept);
    if (free <= 0) {
      // Cannot happen while the stages keep up; drop the oldest rather than stall.
      if (s.tracking) s.LoseLock();
      s.acquisitionStart = s.written - kRingSize / 2;
      s.oldestKept = s.acquisitionStart;
      s.wakeAt = 0;
      free = kRingSize / 2;
    }
    const size_t take = std::min(count, static_cast<size_t>(free));
    const size_t at = static_cast<size_t>(s.written & (kRingSize - 1));
    const size_t first = std::min(take, static_cast<size_t>(kRingSize) - at);
    std::memcpy(s.ring.data() + at, samples, first * sizeof(Complex));
    if (first < take) std::memcpy(s.ring.data(), samples + first, (take - first) * sizeof(Complex));
    s.written += static_cast<int64_t>(take);
    s.figures.samples += take;
    samples += take;
    count -= take;
    if (s.written >= s.wakeAt) s.Process();
  }
  if (s.dirty)
    s.Publish();
  else
    s.publishedSamples.store(s.figures.samples, std::memory_order_relaxed);
}

ReceiverFigures Receiver::Figures() const {
  std::lock_guard<std::mutex> hold(state_->publishLock);
  ReceiverFigures f = state_->published;
  f.samples = state_->publishedSamples.load(std::memory_order_relaxed);
  return f;
}

bool Receiver::SignalFound() const {
  std::lock_guard<std::mutex> hold(state_->publishLock);
  return state_->publishedSignalFound;
}

void Receiver::Reset() {
  State& s = *state_;
  s.tracking = false;
  s.signalFound = false;
  s.acquisitionStart = s.written;
  s.pendingMode = 0;
  s.havePrevious = false;
  s.haveSnr = false;
  s.missed = 0;
  s.figures.locked = false;
  s.figures.mode = 0;
  s.figures.frequencyOffsetHz = s.figures.frequencyOffsetPpm = s.figures.sampleRateOffsetPpm = 0;
  s.figures.snrDb = 0;
  s.wakeAt = 0;
  s.oldestKept = s.acquisitionStart;
  s.Publish();
}

}  // namespace radio
