// Synchronisation stages and trackers (see synchroniser.h); the acquisition strings them together.
#include "radio/synchroniser.h"

#include <algorithm>
#include <cmath>

#include "radio/phase_reference.h"

namespace radio {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The power of one sample, squared in double so that long running sums keep their precision.
double Norm(Complex c) { return static_cast<double>(c.real()) * c.real() + static_cast<double>(c.imag()) * c.imag(); }
}  // namespace

// Measures how well the samples fit the mode's symbol layout. A guard repeats the samples fftSize
// later, so a window of guard length is correlated with the window fftSize further on. Each
// symbol-length stretch must contain one true guard position, so its best value is taken, and the
// median over the stretches is the score. It lies between 0 and about 1, where 1 means that the
// two windows are equal.
float CyclicPrefixScore(const ModeParams& mode, const Complex* x, size_t n, float* scratch) {
  const size_t tu = static_cast<size_t>(mode.fftSize), tg = static_cast<size_t>(mode.guard);
  const size_t ts = static_cast<size_t>(mode.symbolLength);
  // Ensures at least one full stretch, so the median below has something to choose from.
  if (n < tg + tu + ts) return 0.0f;
  const size_t positions = n - tg - tu;  // window start p covers x[p .. p+tg) and x[p+tu .. p+tu+tg)
  const size_t stretches = positions / ts;
  double pr = 0, pi = 0, e1 = 0, e2 = 0;
  // Adds or removes one sample pair in the running sums: the correlation a * conj(b) in pr and pi,
  // and the two windows' energies in e1 and e2.
  auto add = [&](size_t m, double sign) {
    const Complex a = x[m], b = x[m + tu];
    pr += sign * (static_cast<double>(a.real()) * b.real() + static_cast<double>(a.imag()) * b.imag());
    pi += sign * (static_cast<double>(a.imag()) * b.real() - static_cast<double>(a.real()) * b.imag());
    e1 += sign * Norm(a);
    e2 += sign * Norm(b);
  };
  // Fills the window for start 0; the loop below then only moves it.
  for (size_t m = 0; m < tg; ++m) add(m, 1.0);
  for (size_t s = 0; s < stretches; ++s) {
    // The largest (2|P| / E)^2 of the stretch, kept as a fraction to spare a division per sample.
    double bestNumerator = 0, bestDenominator = 1;
    for (size_t p = s * ts; p < (s + 1) * ts; ++p) {
      const double numerator = 4.0 * (pr * pr + pi * pi), energy = e1 + e2, denominator = energy * energy;
      // Compares two fractions by cross-multiplying. Silence has no energy and is passed over,
      // which leaves the stretch's score at 0.
      if (energy > 0 && numerator * bestDenominator > bestNumerator * denominator) {
        bestNumerator = numerator;
        bestDenominator = denominator;
      }
      // Moves the window from p to p + 1. The last sample touched is x[p + tg + tu], which stays
      // below n because p stays below positions.
      add(p, -1.0);
      add(p + tg, 1.0);
    }
    scratch[s] = static_cast<float>(std::sqrt(bestNumerator / bestDenominator));
  }
  // The median keeps a few stretches, such as those over the null symbol or a burst of noise, from
  // deciding the score. With four stretches this picks the third smallest.
  std::nth_element(scratch, scratch + stretches / 2, scratch + stretches);
  return scratch[stretches / 2];
}

// Folds the power of all samples onto one frame length, so that the quiet null symbol adds up at
// the same phase in every frame, then slides a window of nullLength round the fold to find the
// weakest place. The start is a phase from 0 to frameLength - 1, and fold needs room for
// frameLength values.
NullSearch FindNullSymbol(const ModeParams& mode, const Complex* x, size_t n, double* fold) {
  NullSearch result;
  const size_t tf = static_cast<size_t>(mode.frameLength), tnull = static_cast<size_t>(mode.nullLength);
  if (n < tf + tnull) return result;
  std::fill(fold, fold + tf, 0.0);
  for (size_t i = 0; i < n; ++i) fold[i % tf] += Norm(x[i]);
  double total = 0;
  for (size_t i = 0; i < tf; ++i) {
    // Rounded up, since early phases can get one sample more: with n 25 and tf 10, phase 4 has (25
    // - 4 + 9) / 10 = 3 samples and phase 5 has 2. Without this division the later phases would
    // look quieter than they are.
    const size_t count = (n - i + tf - 1) / tf;  // samples folded onto phase i
    fold[i] /= static_cast<double>(count);
    total += fold[i];
  }
  if (!(total > 0)) return result;
  double window = 0;
  for (size_t i = 0; i < tnull; ++i) window += fold[i];
  double best = window;
  size_t bestStart = 0;
  for (size_t s = 1; s < tf; ++s) {
    // The window wraps past the end of the fold, so a null symbol that straddles the frame
    // boundary is found too.
    window += fold[(s + tnull - 1) % tf] - fold[s - 1];
    if (window < best) {
      best = window;
      bestStart = s;
    }
  }
  result.start = static_cast<int>(bestStart);
  // Mean power in the window over mean power of the frame: 1 for a flat signal, near 0 for a clear
  // null.
  result.dipRatio = static_cast<float>((best / static_cast<double>(tnull)) / (total / static_cast<double>(tf)));
  result.found = result.dipRatio < kNullDipMaximum;
  return result;
}

// Sums conj(a) * b over the guards of every symbol. A frequency offset turns all these products by
// the same angle, so they add up while noise averages out. firstNullStart may be negative; the
// part outside the block is clipped.
std::complex<double> GuardCorrelation(const ModeParams& mode, const Complex* x, size_t n, int64_t firstNullStart) {
  // The first quarter of each guard is left out, where echoes of the previous symbol are
  // strongest.
  const int64_t tu = mode.fftSize, tg = mode.guard, skip = mode.guard / 4;
  double re = 0, im = 0;
  for (int64_t frame = firstNullStart; frame < static_cast<int64_t>(n); frame += mode.frameLength) {
    for (int l = 0; l < mode.symbols; ++l) {
      const int64_t guardStart = frame + mode.nullLength + static_cast<int64_t>(l) * mode.symbolLength;
      const int64_t from = std::max<int64_t>(guardStart + skip, 0);
      // The upper bound keeps x[i + tu] inside the block. When a guard lies wholly outside, from
      // is not below to and the loop does nothing.
      const int64_t to = std::min<int64_t>(guardStart + tg, static_cast<int64_t>(n) - tu);
      for (int64_t i = from; i < to; ++i) {
        const Complex a = x[i], b = x[i + tu];
        re += static_cast<double>(a.real()) * b.real() + static_cast<double>(a.imag()) * b.imag();
        im += static_cast<double>(a.real()) * b.imag() - static_cast<double>(a.imag()) * b.real();
      }
    }
  }
  return {re, im};
}

// The angle builds up over fftSize samples, in which one carrier spacing makes a full turn. An
// angle of pi / 2 is therefore a quarter of a spacing. The result covers only half a spacing
// either way; whole carriers are left to the carrier shift search.
double FractionalOffsetHz(const ModeParams& mode, std::complex<double> correlation) {
  return std::arg(correlation) / (2 * kPi) * mode.carrierSpacingHz();
}

void InitCarrierShiftSearch(CarrierShiftSearch& search, const ModeParams& mode) {
  // Half of the empty margin on each side of the carriers. With an fftSize of 2048 and 1536
  // carriers it is 128, giving 257 shifts from -128 to 128, stored at index shift + maxShift.
  search.maxShift = (mode.fftSize - mode.carriers) / 4;
  search.numerator.assign(static_cast<size_t>(2 * search.maxShift + 1), 0.0);
  search.denominator.assign(static_cast<size_t>(2 * search.maxShift + 1), 0.0);
  search.products.assign(static_cast<size_t>(mode.fftSize), 0.0f);
  search.magnitudes.assign(static_cast<size_t>(mode.fftSize), 0.0f);
}

// The sums run over several frames, so they must be cleared before each new search. The other two
// arrays are overwritten on every use.
void ClearCarrierShiftSearch(CarrierShiftSearch& search) {
  std::fill(search.numerator.begin(), search.numerator.end(), 0.0);
  std::fill(search.denominator.begin(), search.denominator.end(), 0.0);
}

// Stores for each pair of neighbours k and k + 1 the reference's phase step in quarter turns, at
// index k + half.
void BuildPairTurns(const ModeParams& mode, int8_t* pairTurns) {
  const int half = mode.carriers / 2;
  for (int k = -half; k < half; ++k) {
    const int q0 = PrsQuarterTurns(mode, k), q1 = PrsQuarterTurns(mode, k + 1);
    // Brings the step into 0 to 3, as % keeps the sign: from 3 to 1 quarter turns gives -2, stored
    // as 2. A pair with an unusable carrier becomes -1 and is skipped later.
    pairTurns[k + half] = static_cast<int8_t>(q0 < 0 || q1 < 0 ? -1 : ((q1 - q0) % 4 + 4) % 4);
  }
}

// Tests every whole-carrier shift against one spectrum. Products of neighbouring bins cancel the
// phase they have in common, and a timing error turns all of them by the same angle, so the
// magnitude of their sum survives both. Calls for further frames add to the same sums.
void AccumulateCarrierShift(CarrierShiftSearch& search, const ModeParams& mode, const int8_t* pairTurns,
                            const Complex* spectrum) {
  const int n = mode.fftSize, half = mode.carriers / 2;
  for (int b = 0; b < n; ++b) {
    const Complex r0 = spectrum[b], r1 = spectrum[(b + 1) % n];
    // Worked out once per bin, since a shift only changes which bin belongs to which carrier pair.
    search.products[static_cast<size_t>(b)] = r0 * std::conj(r1);
    search.magnitudes[static_cast<size_t>(b)] = std::abs(r0) * std::abs(r1);
  }
  for (int s = -search.maxShift; s <= search.maxShift; ++s) {
    double re = 0, im = 0, den = 0;
    for (int k = -half; k < half; ++k) {
      const int turns = pairTurns[k + half];
      if (turns < 0) continue;
      // Negative carriers sit in the upper half of the spectrum: with n 2048, carrier -5 is bin
      // 2043.
      const size_t b = static_cast<size_t>(((k + s) % n + n) % n);
      const Complex p = search.products[b];
      // p * j^turns undoes the reference's neighbour phase step.
      switch (turns) {
        case 0: re += p.real(); im += p.imag(); break;
        case 1: re -= p.imag(); im += p.real(); break;
        case 2: re -= p.real(); im -= p.imag(); break;
        default: re += p.imag(); im -= p.real(); break;
      }
      den += search.magnitudes[b];
    }
    search.numerator[static_cast<size_t>(s + search.maxShift)] += std::complex<double>(re, im);
    search.denominator[static_cast<size_t>(s + search.maxShift)] += den;
  }
}

CarrierShift BestCarrierShift(const CarrierShiftSearch& search) {
  CarrierShift best;
  for (int s = -search.maxShift; s <= search.maxShift; ++s) {
    const size_t i = static_cast<size_t>(s + search.maxShift);
    if (!(search.denominator[i] > 0)) continue;
    // The magnitude of the sum over the sum of magnitudes: 1 when all pairs line up, close to 0
    // when their phases are random.
    const float score = static_cast<float>(std::abs(search.numerator[i]) / search.denominator[i]);
    if (score > best.score) best = {s, score};
  }
  return best;
}

// Dividing out the known symbol's phases and transforming back gives the channel's impulse
// response, where each path is a peak at its delay from the window start. The delay is returned
// with a fraction of a sample, and advance tells how far the chosen path lies before the
// strongest. scratch holds fftSize values and is overwritten.
PrsImpulse AnalysePrs(const ModeParams& mode, const Complex* spectrum, const Complex* reference, Fft& fft,
                      Complex* scratch) {
  const int n = mode.fftSize;
  for (int b = 0; b < n; ++b) scratch[b] = spectrum[b] * std::conj(reference[b]);
  fft.Inverse(scratch);
  double peak = 0, total = 0;
  int at = 0;
  for (int i = 0; i < n; ++i) {
    const double p = Norm(scratch[i]);
    total += p;
    if (p > peak) {
      peak = p;
      at = i;
    }
  }
  PrsImpulse result;
  if (!(total > 0)) return result;
  // A flat response gives 1, and a single spike gives n.
  result.peakToMean = static_cast<float>(peak / (total / n));
  result.valid = result.peakToMean > kPrsAcceptance;
  // The earliest path within 10 dB of the strongest, up to Tg before it, is the timing reference: with two
  // paths of about equal power the strongest changes from frame to frame, the first one does not.
  int first = at;
  // Runs from the farthest sample towards the peak, so the first hit is the earliest path. The
  // last two samples before the peak are not tried.
  for (int d = mode.guard; d >= 3; --d) {
    const int i = ((at - d) % n + n) % n;
    if (Norm(scratch[i]) * 10.0 >= peak) {
      first = i;
      result.advance = d;
      // Up to that path's own maximum.
      while (Norm(scratch[(first + 1) % n]) > Norm(scratch[first]) && first != at) first = (first + 1) % n;
      result.advance = ((at - first) % n + n) % n;
      break;
    }
  }
  // Parabola through the magnitudes around the path.
  const double a = std::abs(scratch[(first + n - 1) % n]), b = std::abs(scratch[first]), c = std::abs(scratch[(first + 1) % n]);
  // Negative at a true maximum; otherwise no fraction is taken. Magnitudes 1, 3, 2 give -3 and a
  // fraction of 0.5 * (1 - 2) / -3 = 0.17, towards the larger neighbour.
  const double curvature = a - 2 * b + c;
  double fraction = curvature < 0 ? 0.5 * (a - c) / curvature : 0.0;
  fraction = std::clamp(fraction, -0.5, 0.5);
  // The response is circular, so its upper half means a path before the window start: with n 2048,
  // index 2040 is -8.
  const int signedFirst = first > n / 2 ? first - n : first;
  result.delay = signedFirst + fraction;
  return result;
}

// Multiplies sample i by exp(-j * (phase0 + step * i)), which removes an offset of step radians
// per sample. The input is read before the output is written, so both may be the same buffer.
void Derotate(const Complex* in, Complex* out, size_t n, double phase0, double step) {
  // The rotor is renewed every 256 samples so that float rounding cannot build up.
  for (size_t start = 0; start < n; start += 256) {
    const size_t end = std::min(n, start + 256);
    const double phase = phase0 + step * static_cast<double>(start);
    double rr = std::cos(phase), ri = -std::sin(phase);
    const double sr = std::cos(step), si = -std::sin(step);
    for (size_t i = start; i < end; ++i) {
      const double xr = in[i].real(), xi = in[i].imag();
      out[i] = {static_cast<float>(xr * rr - xi * ri), static_cast<float>(xr * ri + xi * rr)};
      // Turns the rotor by one step; t holds the new real part until the old one has been used for
      // ri.
      const double t = rr * sr - ri * si;
      ri = rr * si + ri * sr;
      rr = t;
    }
  }
}

// Forgets the learned period too, whereas RestartTiming drops only the entries and keeps the
// period.
void ResetTiming(TimingTracker& tracker, double nominalPeriod) {
  tracker.count = 0;
  tracker.newest = -1;
  tracker.nominalPeriod = nominalPeriod;
  tracker.period = nominalPeriod;
}

void RestartTiming(TimingTracker& tracker) {
  tracker.count = 0;
  tracker.newest = -1;
}

// Stores a measured position in a ring of kFrames entries and fits a line through them; its slope
// is the frame period in samples. Frame numbers may have gaps, since each entry carries its own.
void AddTiming(TimingTracker& tracker, int64_t frame, double position) {
  tracker.newest = (tracker.newest + 1) % TimingTracker::kFrames;
  // Filling starts at slot 0 after a reset, so slots 0 to count - 1 are always the valid ones.
  tracker.frame[tracker.newest] = frame;
  tracker.position[tracker.newest] = position;
  tracker.count = std::min(tracker.count + 1, TimingTracker::kFrames);
  if (tracker.count < 2) return;
  // Least squares slope, relative to the newest entry to keep the numbers small.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < tracker.count; ++i) {
    const double x = static_cast<double>(tracker.frame[i] - frame);
    const double y = tracker.position[i] - position;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double m = tracker.count;
  // Zero when all entries have the same frame number, where no slope exists. Frames 10 and 12 at
  // positions 1000 and 1200 give 2 * 4 - 4 = 4 and a slope of (800 - 400) / 4 = 100.
  const double den = m * sxx - sx * sx;
  if (!(den > 0)) return;
  const double slope = (m * sxy - sx * sy) / den;
  // A slope beyond that is not a clock: keep the last period.
  if (std::fabs(slope / tracker.nominalPeriod - 1.0) < kMaxClockOffset) tracker.period = slope;
}

// Extends the line from the newest measured position, not from the fitted one, forwards or
// backwards by whole frames.
double PredictTiming(const TimingTracker& tracker, int64_t frame) {
  const int i = tracker.newest < 0 ? 0 : tracker.newest;
  return tracker.position[i] + static_cast<double>(frame - tracker.frame[i]) * tracker.period;
}

void ResetFrequency(FrequencyTracker& tracker, double hz) {
  tracker.count = 0;
  tracker.next = 0;
  tracker.estimateHz = hz;
}

// The estimate is the plain mean of the last kFrames values. The value given to ResetFrequency is
// not part of it and is replaced by the first measurement.
void AddFrequency(FrequencyTracker& tracker, double hz) {
  tracker.history[tracker.next] = hz;
  tracker.next = (tracker.next + 1) % FrequencyTracker::kFrames;
  tracker.count = std::min(tracker.count + 1, FrequencyTracker::kFrames);
  double sum = 0;
  for (int i = 0; i < tracker.count; ++i) sum += tracker.history[i];
  tracker.estimateHz = sum / tracker.count;
}

// The null is found within the first frame length, so this leaves room for the phase reference
// symbols of two frames, the least from which a period can be measured.
size_t AcquisitionSamples(const ModeParams& mode) {
  return static_cast<size_t>(2 * mode.frameLength + mode.nullLength + 2 * mode.symbolLength);
}

// Prepares the tables of all four modes once, so that Acquire can try any of them without
// allocating here again. The work buffers are shared between modes, so one Synchroniser serves one
// Acquire at a time.
Synchroniser::Synchroniser() {
  size_t largestFrame = 0;
  for (int m = 1; m <= 4; ++m) {
    const ModeParams& mode = *ModeParamsFor(m);
    ffts[m - 1] = std::make_unique<Fft>(mode.fftSize);
    reference[m - 1].assign(static_cast<size_t>(mode.fftSize), 0.0f);
    BuildPhaseReference(mode, reference[m - 1].data());
    pairTurns[m - 1].assign(static_cast<size_t>(mode.carriers), -1);
    BuildPairTurns(mode, pairTurns[m - 1].data());
    InitCarrierShiftSearch(shifts[m - 1], mode);
    largestFrame = std::max(largestFrame, static_cast<size_t>(mode.frameLength));
  }
  // One score per symbol-length stretch, which is enough for blocks up to mode 1's length as long
  // as no symbol is shorter than 64 samples.
  scoreScratch.assign(AcquisitionSamples(*ModeParamsFor(1)) / 64 + 1, 0.0f);
  fold.assign(largestFrame, 0.0);
  // These three must hold the largest fftSize of any mode.
  window.assign(2048, 0.0f);
  spectrum.assign(2048, 0.0f);
  scratch.assign(2048, 0.0f);
}

// Goes from coarse to fine: mode, null symbol, fractional offset, whole-carrier offset, then exact
// timing. Each stage needs the result of the one before. It changes x in place, and result keeps
// what was found before an early return.
AcquireStatus Acquire(Synchroniser& sync, Complex* x, size_t n, int forcedMode, Acquisition& result) {
  result = Acquisition{};
  if (n == 0) return AcquireStatus::kNeedMore;
  // DC offset: the mean of the block (carrier 0 is unused, so this removes nothing of the signal).
  // Samples that are not numbers count as 0.
  double dcr = 0, dci = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i].real()) || !std::isfinite(x[i].imag())) x[i] = 0.0f;
    dcr += x[i].real();
    dci += x[i].imag();
  }
  const Complex dc(static_cast<float>(dcr / static_cast<double>(n)), static_cast<float>(dci / static_cast<double>(n)));
  for (size_t i = 0; i < n; ++i) x[i] -= dc;
  result.dc = dc;

  int modeNumber = forcedMode;
  // A forced mode from 1 to 4 skips the detection; other values ask for it.
  if (modeNumber < 1 || modeNumber > 4) {
    float best = 0;
    const size_t span = std::min(n, kModeDetectionSamples);
    for (int m = 1; m <= 4; ++m) {
      const float score = CyclicPrefixScore(*ModeParamsFor(m), x, span, sync.scoreScratch.data());
      if (score > best) {
        best = score;
        modeNumber = m;
      }
    }
    result.modeScore = best;
    // The minimum has to stay above 0: if no mode scores, modeNumber is still outside 1 to 4 here
    // and must not reach the lookup below.
    if (best < kModeScoreMinimum) return AcquireStatus::kNoSignal;
  }
  const ModeParams& mode = *ModeParamsFor(modeNumber);
  result.mode = modeNumber;
  if (n < AcquisitionSamples(mode)) return AcquireStatus::kNeedMore;

  const NullSearch null = FindNullSymbol(mode, x, n, sync.fold.data());
  if (!null.found) return AcquireStatus::kNoSignal;
  // The earliest frame whose whole PRS symbol lies in the block.
  int64_t firstNull = null.start;
  // The start may become negative as long as the null ends inside the block. With a frame of 100,
  // a null of 10 and a start of 95, it becomes -5 and the symbol after it begins at 5.
  if (firstNull - mode.frameLength + mode.nullLength >= 0) firstNull -= mode.frameLength;
  // Begins one frame earlier so that the guards of a frame cut off by the block's start count too.
  const double fractional = FractionalOffsetHz(mode, GuardCorrelation(mode, x, n, firstNull - mode.frameLength));

  Fft& fft = *sync.ffts[modeNumber - 1];
  const size_t tu = static_cast<size_t>(mode.fftSize);
  const double radiansPerHz = 2 * kPi / kSampleRate;
  int64_t windows[4];
  int count = 0;
  for (int64_t s = firstNull; count < 4; s += mode.frameLength) {
    // Starting halfway into the guard lets the coarse null position be wrong by nearly half a
    // guard either way before the window leaves the symbol.
    const int64_t w = s + mode.nullLength + mode.guard / 2;
    if (w + static_cast<int64_t>(tu) > static_cast<int64_t>(n)) break;
    windows[count++] = w;
  }
  if (count == 0) return AcquireStatus::kNoSignal;
  CarrierShiftSearch& search = sync.shifts[modeNumber - 1];
  ClearCarrierShiftSearch(search);
  for (int i = 0; i < count; ++i) {
    // The fractional part must go first, since an offset between two bins would smear each carrier
    // over its neighbours.
    Derotate(x + windows[i], sync.window.data(), tu, 0.0, fractional * radiansPerHz);
    fft.Forward(sync.window.data(), sync.spectrum.data());
    AccumulateCarrierShift(search, mode, sync.pairTurns[modeNumber - 1].data(), sync.spectrum.data());
  }
  const CarrierShift shift = BestCarrierShift(search);
  if (shift.score < kCarrierShiftMinimum) return AcquireStatus::kNoSignal;
  // With a spacing of 1000 Hz, a shift of 3 and a fractional part of -120 Hz give 2880 Hz.
  result.frequencyOffsetHz = shift.shift * mode.carrierSpacingHz() + fractional;

  for (int i = 0; i < count; ++i) {
    Derotate(x + windows[i], sync.window.data(), tu, 0.0, result.frequencyOffsetHz * radiansPerHz);
    fft.Forward(sync.window.data(), sync.spectrum.data());
    const PrsImpulse impulse =
        AnalysePrs(mode, sync.spectrum.data(), sync.reference[modeNumber - 1].data(), fft, sync.scratch.data());
    if (!impulse.valid) continue;
    // The frame's own number is kept because invalid frames are skipped: with frames 0 and 2 the
    // distance below is divided by 2.
    result.prsFrame[result.prsCount] = i;
    // This is where the symbol's body starts, after its guard. If the null position were exact,
    // the delay would be the remaining half of the guard.
    result.prsPosition[result.prsCount] = static_cast<double>(windows[i]) + impulse.delay;
    result.prsAdvance[result.prsCount] = impulse.advance;
    ++result.prsCount;
  }
  if (result.prsCount == 0) return AcquireStatus::kNoSignal;
  result.period = mode.frameLength;
  if (result.prsCount >= 2) {
    const int last = result.prsCount - 1;
    const double slope = (result.prsPosition[last] - result.prsPosition[0]) /
                         static_cast<double>(result.prsFrame[last] - result.prsFrame[0]);
    // Beyond the clock limit a position must be wrong, so the nominal frame length stands.
    if (std::fabs(slope / mode.frameLength - 1.0) < kMaxClockOffset) result.period = slope;
  }
  return AcquireStatus::kFound;
}

}  // namespace radio
