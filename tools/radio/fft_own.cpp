// The FFT of our own, and the Fft interface on top of it where FFTW is not available.
#include "radio/fft_own.h"

#include <cmath>
#include <utility>

#include "radio/fft.h"

namespace radio {

// Computes a power-of-two FFT by putting the input in bit-reversed order and then merging ever
// longer sub-transforms in the output buffer. The constructor fills the permutation and twiddle
// tables, and Run only reads them, so one object can serve several threads with separate output
// buffers. Without FFTW, the Fft interface forwards to this class.
OwnFft::OwnFft(int size) : size_(size), bitReversed_(static_cast<size_t>(size)), twiddles_(static_cast<size_t>(size / 2)) {
  int bits = 0;
  while ((1 << bits) < size) ++bits;
  for (int i = 0; i < size; ++i) {
    int r = 0;
    // Mirrors the low bits of i: for size 8, 3 (011) becomes 6 (110).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    bitReversed_[static_cast<size_t>(i)] = r;
  }
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < size / 2; ++i) {
    const double a = -2.0 * pi * i / size;
    twiddles_[static_cast<size_t>(i)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
}

void OwnFft::Run(const std::complex<float>* in, std::complex<float>* out, bool inverse) const {
  const int n = size_;
  if (in == out) {
    for (int i = 0; i < n; ++i) {
      const int r = bitReversed_[static_cast<size_t>(i)];
      // Swaps each pair once, from its lower index; without the test the second visit would undo
      // the swap.
      if (r > i) std::swap(out[i], out[r]);
    }
  } else {
    for (int i = 0; i < n; ++i) out[bitReversed_[static_cast<size_t>(i)]] = in[i];
  }
  // Butterflies on float pairs: the complex operator* of the library checks for NaN and is slow.
  float* data = reinterpret_cast<float*>(out);
  const float* tw = reinterpret_cast<const float*>(twiddles_.data());
  // Negating the imaginary part conjugates the forward twiddles, so one table serves both
  // directions.
  const float sign = inverse ? -1.0f : 1.0f;
  // half is the length of the sub-transforms being merged, and stride spreads the table over them.
  // For n = 8 and half = 2, stride is 2, so j = 0 and 1 use twiddles 0 and 2: 1 and -j.
  for (int half = 1, stride = n / 2; half < n; half *= 2, stride /= 2) {
    for (int start = 0; start < n; start += 2 * half) {
      for (int j = 0; j < half; ++j) {
        const float wr = tw[2 * j * stride], wi = sign * tw[2 * j * stride + 1];
        float* a = data + 2 * (start + j);
        float* b = a + 2 * half;
        const float br = b[0] * wr - b[1] * wi, bi = b[0] * wi + b[1] * wr;
        // b is written first because both results need the old a.
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
    }
  }
}

#if !defined(ENSCAN_RADIO_HAVE_FFTW)
struct Fft::Impl {
  explicit Impl(int size) : fft(size) {}
  OwnFft fft;
};

Fft::Fft(int size) : size_(size), impl_(new Impl(size)) {}
Fft::~Fft() { delete impl_; }
void Fft::Forward(const std::complex<float>* in, std::complex<float>* out) { impl_->fft.Forward(in, out); }
void Fft::Inverse(const std::complex<float>* in, std::complex<float>* out) { impl_->fft.Inverse(in, out); }
const char* Fft::BackendName() { return "own"; }
#endif

}  // namespace radio
