// The Receiver allocates nothing after construction: not while acquiring, not per frame once locked,
// not on losing and finding the signal again. Counted with a replaced global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "radio_test_support.h"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// The replacements pair malloc with free on purpose; the compiler cannot see the pairs match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

struct Counts {
  uint64_t fibs = 0, good = 0;
};

void CountFib(void* context, const radio::FibOut& fib) {
  auto* c = static_cast<Counts*>(context);
  ++c->fibs;
  c->good += fib.crcOk;
}

TEST(ReceiverMemory, NothingIsAllocatedAfterConstruction) {
  std::vector<uint8_t> iq;
  ASSERT_TRUE(radio_test::ReadFile(radio_test::RepoRadioDir() + "/announce-excerpt.cu8", iq));
  std::vector<std::complex<float>> input = radio_test::ToComplex(iq);
  std::mt19937 random(9);
  std::normal_distribution<float> gauss(0.0f, 0.01f);
  const std::vector<std::complex<float>> excerpt = input;
  for (int i = 0; i < 300000; ++i) input.emplace_back(gauss(random), gauss(random));
  input.insert(input.end(), excerpt.begin(), excerpt.end());

  radio::Receiver receiver;
  Counts counts;
  receiver.SetSink(CountFib, &counts);
  const uint64_t before = allocations.load();
  for (size_t at = 0; at < input.size(); at += 3000) receiver.Push(input.data() + at, std::min<size_t>(3000, input.size() - at));
  const uint64_t during = allocations.load() - before;
  EXPECT_EQ(during, 0u);
  EXPECT_GE(counts.good, 18u);  // the excerpt's 15 FIBs, and frames after the signal came back
  EXPECT_EQ(receiver.Figures().syncLosses, 1u);
  // The counter counts.
  const uint64_t check = allocations.load();
  std::vector<int>* probe = new std::vector<int>(10);
  delete probe;
  EXPECT_GE(allocations.load() - check, 1u);  // 2 natively; MinGW's library allocates the elements itself
}

}  // namespace
