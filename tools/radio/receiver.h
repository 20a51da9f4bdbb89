// The streaming radio front end: complex baseband at 2.048 MS/s in, FIBs out through a callback.
// Push samples in chunks of any size; every FIB of every decoded frame goes to the sink, CRC-bad ones
// too. Memory is fixed at construction (about 9 MB); nothing is allocated while samples are pushed.
// Threads: Push, Reset and the Set*Sink calls from one thread at a time (the sinks run inside Push);
// Figures and SignalFound from any thread, answering as of the last frame decoded or the end of the
// last Push, whichever came later.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace radio {

struct ReceiverOptions {
  int mode = 0;          // 0: detect; 1-4 forced (any other value: detect)
  double tuningHz = 0;   // tuned centre frequency, 0 unknown (for ppm figures)
};

struct ReceiverFigures {
  int mode = 0;                  // 0 until detected (kept through a loss of lock)
  bool locked = false;
  double frequencyOffsetHz = 0;  // measured carrier offset: the spectrum sits this much too high
  double frequencyOffsetPpm = 0; // of tuningHz, 0 when unknown
  double sampleRateOffsetPpm = 0;// > 0: more samples per frame than nominal (the receiver's clock runs fast)
  double snrDb = 0;              // estimate in the signal band (null symbol noise against the PRS carriers)
  uint64_t frames = 0;           // transmission frames decoded
  uint64_t syncLosses = 0;       // lock lost (PRS missing in 4 frames running) and acquisition started again
  uint64_t fibs = 0, fibsCrcGood = 0;
  uint64_t samples = 0;          // complex samples pushed
};

struct FibOut {
  const uint8_t* fib;      // 32 bytes
  uint64_t frame;          // the frame's number among the frames decoded, from 0
  int indexInFrame;        // 0 .. FIBs per frame - 1
  uint64_t sampleOffset;   // index of the first sample of the frame's phase reference symbol (guard
                           // included), counting every sample pushed since construction
  bool crcOk;
};
using FibSink = void (*)(void* context, const FibOut& fib);

// The soft bits of one FIC block, as they go to the FIC decoder (for tests and measurements).
struct FicBlockOut {
  const int8_t* soft;   // blockBits values, > 0 means bit 0, 0 erasure
  int blockBits;        // 2304, or 3072 in mode III
  uint64_t frame;       // as FibOut::frame
  int indexInFrame;     // the CIF within the frame
};
using FicBlockSink = void (*)(void* context, const FicBlockOut& block);

class Receiver {
public:
  explicit Receiver(const ReceiverOptions& options = {});
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  void SetSink(FibSink sink, void* context);
  void SetFicBlockSink(FicBlockSink sink, void* context);
  void Push(const std::complex<float>* samples, size_t count);  // any chunk size, 1 included
  ReceiverFigures Figures() const;
  bool SignalFound() const;  // a DAB frame structure has been seen (since construction or Reset)
  // Back to acquisition: the buffered samples, the lock, the mode figure (0 until found again) and
  // the offset and SNR estimates are dropped, SignalFound() answers false again. The counters (samples, frames,
  // fibs, fibsCrcGood, syncLosses) are kept, and sample offsets keep counting from construction.
  void Reset();

  struct State;  // everything else, sized at construction

private:
  std::unique_ptr<State> state_;
};

}  // namespace radio
