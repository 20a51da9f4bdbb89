// Shared pieces of the benchmarks and of the instruction-count program:
// the corpus recordings, a database warmed up by one pass over a stream,
// the per-FIB decode step the worker performs, and quieting the library's
// trace and standard output while a measurement runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/fib.h"

namespace bench {

constexpr size_t kFib = 32;

// The recordings of tests/data/corpus, by file name ("basic.fic").
// Cut to whole FIBs; empty when the file is missing.
const std::vector<uint8_t> &Corpus(const char *name);

// The three FIC recordings, in the order the reports use.
constexpr const char *kCorpusNames[3] = {"basic.fic", "data.fic", "announce.fic"};

// One FIB the way the parse worker treats it: the CRC check shifts its
// verdict into *history, and only a good FIB is walked and decoded.
inline void DecodeFib(const uint8_t *fib, uint32_t *history) {
    CheckFIBCrc(fib, history);
    if (*history & 1u) ParseFIB(fib);
}

// Ends any initialisation (EnsureNoDatabase), creates the records and the
// ring (FIC_Init), zero-fills the database and plays the stream once
// through DecodeFib, so that every service and component it describes
// exists and every label is stored. Standard output and the trace are
// discarded meanwhile. False when the records could not be created.
bool WarmDatabase(const std::vector<uint8_t> &fibs);
// Releases what WarmDatabase created.
void ReleaseDatabase();

// Ends an initialisation left by an earlier benchmark and releases any
// database, so that the decoders find none and return at once.
void EnsureNoDatabase();

// Services and component nodes in the database now.
struct DatabaseShape {
    unsigned services;
    unsigned components;
    unsigned labels; // services and components with a stored label
};
DatabaseShape CurrentDatabaseShape();

// Trace lines go to a sink that drops them (the test seam of the platform
// layer) instead of standard error; QuietTrace(false) restores the echo.
void QuietTrace(bool quiet);

// Points the standard output descriptor at the null device (true) and back
// (false); stdio buffers are flushed on both sides. Nests.
void QuietStdout(bool quiet);
// The same for standard error, where the POSIX build writes the trace.
void QuietStderr(bool quiet);

} // namespace bench
