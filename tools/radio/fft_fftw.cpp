// The Fft interface on FFTW (single precision): four plans per size, made once under a lock
// because FFTW's planner is not thread-safe; executing them is.
#include <fftw3.h>

#include <mutex>

#include "radio/fft.h"

namespace radio {

namespace {
// Runs each transform through an FFTW plan made in the constructor for that size, direction and
// buffer arrangement. Construction and destruction share one process-wide lock, while Forward and
// Inverse take none and only pass the caller's buffers to a finished plan. Whether in and out are
// the same pointer decides which plan runs.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}
fftwf_complex* AsFftw(const std::complex<float>* p) {
  // The const_cast only satisfies FFTW's signature: an out-of-place complex transform leaves its
  // input intact by default.
  return reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(p));
}
}  // namespace

// FFTW ties a plan to being in place or not, so each direction needs two.
struct Fft::Impl {
  fftwf_plan forwardOut = nullptr, forwardIn = nullptr, inverseOut = nullptr, inverseIn = nullptr;
};

Fft::Fft(int size) : size_(size), impl_(new Impl) {
  std::lock_guard<std::mutex> hold(PlannerLock());
  // These buffers serve planning only; execution names its own arrays, so they can be freed once
  // the plans exist.
  fftwf_complex* a = fftwf_alloc_complex(static_cast<size_t>(size));
  fftwf_complex* b = fftwf_alloc_complex(static_cast<size_t>(size));
  // Unaligned: callers hand any std::complex<float> buffer.
  const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
  impl_->forwardOut = fftwf_plan_dft_1d(size, a, b, FFTW_FORWARD, flags);
  impl_->forwardIn = fftwf_plan_dft_1d(size, a, a, FFTW_FORWARD, flags);
  impl_->inverseOut = fftwf_plan_dft_1d(size, a, b, FFTW_BACKWARD, flags);
  impl_->inverseIn = fftwf_plan_dft_1d(size, a, a, FFTW_BACKWARD, flags);
  fftwf_free(a);
  fftwf_free(b);
}

Fft::~Fft() {
  // Destroying plans touches planner state too, so it needs the same lock.
  std::lock_guard<std::mutex> hold(PlannerLock());
  fftwf_destroy_plan(impl_->forwardOut);
  fftwf_destroy_plan(impl_->forwardIn);
  fftwf_destroy_plan(impl_->inverseOut);
  fftwf_destroy_plan(impl_->inverseIn);
  delete impl_;
}

void Fft::Forward(const std::complex<float>* in, std::complex<float>* out) {
  fftwf_execute_dft(in == out ? impl_->forwardIn : impl_->forwardOut, AsFftw(in), AsFftw(out));
}

void Fft::Inverse(const std::complex<float>* in, std::complex<float>* out) {
  fftwf_execute_dft(in == out ? impl_->inverseIn : impl_->inverseOut, AsFftw(in), AsFftw(out));
}

const char* Fft::BackendName() { return "fftw"; }

}  // namespace radio
