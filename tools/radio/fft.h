// The FFT every radio stage uses: FFTW (single precision, plans made once) where it is installed,
// the FFT of our own elsewhere (the Windows build).
#pragma once

#include <complex>

namespace radio {

class Fft {
public:
  explicit Fft(int size);  // a power of two
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
  int size() const { return size_; }
  // Kernel e^{-j 2 pi k n / N}, unscaled. Out of place, or in place when in == out.
  void Forward(const std::complex<float>* in, std::complex<float>* out);
  void Forward(std::complex<float>* data) { Forward(data, data); }
  // Kernel e^{+j 2 pi k n / N}, unscaled.
  void Inverse(const std::complex<float>* in, std::complex<float>* out);
  void Inverse(std::complex<float>* data) { Inverse(data, data); }
  static const char* BackendName();

private:
  struct Impl;
  int size_;
  Impl* impl_;
};

}  // namespace radio
