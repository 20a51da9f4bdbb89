// Instruction counts of the per-FIB path, for scripts/bench-callgrind.
//
//   enscan_bench_instr WORKLOAD [PASSES]
//
// WORKLOAD is crc:REC, walk:REC, decode:REC, plain:REC, cold:REC or
// long:REC, where REC is a corpus recording (basic, data, announce) or a
// generated ensemble (gen5, gen20, gen60 for 5, 20, 60 services; gen64x12
// for 64 sub-channels and 60 services of 12 components each; crowded for
// 60 services of 190 components with a label carousel of about 1900 FIBs):
//   crc     CheckFIBCrc alone
//   walk    CheckFIBCrc and ParseFIB with no database (the decoders return
//           at once): the framing cost
//   decode  CheckFIBCrc and ParseFIB with every decoder, in a database that
//           one pass over the stream has warmed up
//   plain   the same with the database's fast paths (keyed lookups, skipped
//           repeats) switched off: the list walks alone, for comparison
//   cold    a default run as an application sees it: the first 480 FIBs
//           of the stream decoded from an empty database (services and
//           components released, records zero-filled, as
//           ENSCAN_StartFICParse leaves them), PASSES times
//   long    the same over the first 6000 FIBs
// The stream is then decoded PASSES times (default 10) inside
// enscan_bench_measured(), the one function whose instructions callgrind
// collects (--collect-atstart=no --toggle-collect=enscan_bench_measured);
// emptying the database between the passes of cold and long is not
// counted. The program prints the number of FIBs measured, the trace lines
// and the bytes of standard output the measured passes produced, and the
// FIGs the repeat table did not hold (decoded_again, per FIB).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/fast_paths.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "ensemble_generator.h"
#include "platform/platform.h"

namespace {

enum Mode { kCrc, kWalk, kDecode };

constexpr size_t kColdRunFibs = 480; // the tool's default count
constexpr size_t kLongRunFibs = 6000;

unsigned long g_traceLines = 0;

} // namespace

extern "C" __attribute__((noinline)) uint32_t enscan_bench_measured(const uint8_t *fic, size_t bytes,
                                                                     unsigned passes, int mode) {
    uint32_t history = 0;
    for (unsigned pass = 0; pass < passes; ++pass) {
        for (size_t off = 0; off + bench::kFib <= bytes; off += bench::kFib) {
            if (mode == kCrc)
                CheckFIBCrc(fic + off, &history);
            else
                bench::DecodeFib(fic + off, &history);
        }
    }
    return history;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s crc|walk|decode|plain|cold|long:basic|data|announce|gen5|gen20|gen60|gen64x12|crowded "
                     "[passes]\n",
                     argv[0]);
        return 2;
    }
    const std::string workload = argv[1];
    const unsigned passes = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 10;
    const size_t colon = workload.find(':');
    if (colon == std::string::npos) return 2;
    const std::string kind = workload.substr(0, colon), rec = workload.substr(colon + 1);
    const Mode mode = kind == "crc" ? kCrc : kind == "walk" ? kWalk : kDecode;
    const size_t runFibs = kind == "cold" ? kColdRunFibs : kind == "long" ? kLongRunFibs : 0;
    if (kind != "crc" && kind != "walk" && kind != "decode" && kind != "plain" && !runFibs) return 2;
    DbSetFastPaths(kind != "plain");

    std::vector<uint8_t> fic;
    if (const bench::EnsembleShape *shape = bench::FindNamedEnsemble(rec.c_str())) {
        fic = bench::GenerateEnsemble(*shape, 7500).fic;
    } else {
        fic = bench::Corpus((rec + ".fic").c_str());
    }
    if (fic.empty()) {
        std::fprintf(stderr, "no stream for %s\n", rec.c_str());
        return 1;
    }
    if (runFibs && fic.size() < runFibs * bench::kFib) {
        std::fprintf(stderr, "%s has fewer than %zu FIBs\n", rec.c_str(), runFibs);
        return 1;
    }
    if (runFibs) fic.resize(runFibs * bench::kFib);
    // A cold run starts from the warmed database emptied, as every run of
    // an application starts from the database its last run left, emptied.
    if (mode == kDecode && !bench::WarmDatabase(fic)) {
        std::fprintf(stderr, "FIC_Init failed\n");
        return 1;
    }
    const bench::DatabaseShape shape = bench::CurrentDatabaseShape();
    const uint64_t missesBefore = RepeatTableMisses();

    // What the measured passes write: trace lines are counted by the sink,
    // standard output goes to a temporary file whose size is reported.
    PlatformSetDebugCapture([](const char *, void *) { ++g_traceLines; }, nullptr);
    PlatformSetDebugEcho(false);
    std::fflush(stdout);
    FILE *out = std::tmpfile();
    const int saved = dup(STDOUT_FILENO);
    if (out) dup2(fileno(out), STDOUT_FILENO);

    uint32_t history = 0;
    if (runFibs) {
        for (unsigned pass = 0; pass < passes; ++pass) {
            FreeDataBaseMemory(DataBase.ServiceListHead);
            ResetDataBase();
            history = enscan_bench_measured(fic.data(), fic.size(), 1, mode);
        }
    } else {
        history = enscan_bench_measured(fic.data(), fic.size(), passes, mode);
    }
    const uint64_t misses = RepeatTableMisses() - missesBefore;

    std::fflush(stdout);
    const long printed = out ? (std::fseek(out, 0, SEEK_END), std::ftell(out)) : -1;
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (out) std::fclose(out);
    PlatformSetDebugCapture(nullptr, nullptr);
    PlatformSetDebugEcho(true);

    const unsigned long fibs = static_cast<unsigned long>(fic.size() / bench::kFib) * passes;
    std::printf("workload=%s fibs=%lu passes=%u services=%u components=%u labels=%u "
                "trace_lines=%lu stdout_bytes=%ld decoded_again=%.4f crc_history=%08x\n",
                workload.c_str(), fibs, passes, shape.services, shape.components, shape.labels,
                g_traceLines, printed, fibs ? static_cast<double>(misses) / static_cast<double>(fibs) : 0.0,
                history);
    if (mode == kDecode) bench::ReleaseDatabase();
    return 0;
}
