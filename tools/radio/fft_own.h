// An FFT of our own: iterative radix 2, bit-reversal and twiddle tables made once per size.
#pragma once

#include <complex>
#include <vector>

namespace radio {

class OwnFft {
public:
  explicit OwnFft(int size);  // a power of two, 2..65536
  int size() const { return size_; }
  // Forward: kernel e^{-j 2 pi k n / N}; Inverse: e^{+j ...}; neither scales. in may equal out.
  void Forward(const std::complex<float>* in, std::complex<float>* out) const { Run(in, out, false); }
  void Inverse(const std::complex<float>* in, std::complex<float>* out) const { Run(in, out, true); }

private:
  void Run(const std::complex<float>* in, std::complex<float>* out, bool inverse) const;
  int size_;
  std::vector<int> bitReversed_;
  std::vector<std::complex<float>> twiddles_;  // e^{-j 2 pi i / N}, i < N/2
};

}  // namespace radio
