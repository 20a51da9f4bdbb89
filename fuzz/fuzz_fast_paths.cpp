// Arbitrary bytes as a sequence of FIBs (read as fuzz_fib_decode reads
// them), decoded once with the database's fast paths and once without:
// after every FIB the whole MCI, the trace lines and the standard output
// lines so far must be the same both ways, also when record allocations
// fail now and then (the first byte chooses how often). A difference is printed to
// standard error and ends the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fast_paths_differential.h"

namespace {

int g_out = -1; // the file standard output is pointed at

// Standard output of one play: the file is emptied before and read after.
differential::Play PlayCaptured(const std::vector<uint8_t> &fibs, bool fastPaths, std::string *out,
                                const differential::PlayOptions &options) {
    std::fflush(stdout);
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) std::abort();
    differential::Play play = differential::PlayFibs(fibs, fastPaths, options);
    std::fflush(stdout);
    out->clear();
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(g_out, buffer, sizeof buffer, at)) > 0; at += n) out->append(buffer, n);
    return play;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The label decoders print to standard output: into a file of our own.
    std::FILE *file = std::tmpfile();
    if (!file) std::abort();
    g_out = dup(fileno(file));
    std::fflush(stdout);
    if (dup2(g_out, STDOUT_FILENO) < 0) std::abort();
    std::fclose(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> fibs = differential::FibsFromFuzzInput(data, size);
    if (fibs.empty()) return 0;
    // The high half of the first byte: how often a record allocation fails
    // in the first run (0: never).
    differential::PlayOptions options;
    options.failAllocationEvery = data[0] >> 4;
    std::string plainOut, fastOut;
    const differential::Play plain = PlayCaptured(fibs, false, &plainOut, options);
    const differential::Play fast = PlayCaptured(fibs, true, &fastOut, options);
    auto replay = [&](size_t stopAfter) {
        std::string ignored;
        differential::PlayOptions until = options;
        until.stopAfter = stopAfter;
        const differential::Play a = PlayCaptured(fibs, false, &ignored, until);
        const differential::Play b = PlayCaptured(fibs, true, &ignored, until);
        if (a.walkAtRunEnd.empty() || b.walkAtRunEnd.empty()) return std::string();
        return differential::FirstByteDifference(a.walkAtRunEnd.back(), b.walkAtRunEnd.back());
    };
    const std::string difference = differential::FirstDifference(plain, plainOut, fast, fastOut, replay);
    if (!difference.empty()) {
        std::fprintf(stderr, "fast paths change the outcome: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
