// The database's fast paths (keyed lookups beside the record lists, the
// skip of FIGs repeated while nothing changed) must not change anything
// observable. Every recording the tests have is decoded once with them and
// once without, through three runs of the library's life cycle, and after
// every FIB the whole MCI (every record byte, every list in order), the
// trace lines and the standard output lines so far must be the same both
// ways:
//   - the corpus recordings (the FIC streams and the ETI one);
//   - the generated ensembles of the benchmarks (5, 20, 60 services, the
//     wide one of 64 sub-channels and 12 components per service, and the
//     crowded one of 190 components with its long label carousel);
//   - the bit-error variants of the corpus recordings the stress tests
//     play (same rates, same seeds of the simulated driver's injector);
//   - the seed inputs of the FIB fuzz targets, read the way those targets
//     read them;
//   - corpus recordings and generated ensembles with record allocations
//     failing now and then, so that records are added in other orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "bit_errors.h"
#include "recording.h"
#include "demodsim.h"
#include "support/bit_error_cases.h"
#include "support/ensemble_generator.h"
#include "support/fast_paths_differential.h"
#include "support/run_helpers.h"
#include "support/stdout_capture.h"

namespace generated {
void PrintTo(const NamedEnsemble &e, std::ostream *os) { *os << e.name; }
} // namespace generated

namespace {

using differential::Play;

struct Played {
    Play play;
    std::string out;
};

Played PlayCaptured(const std::vector<uint8_t> &fibs, bool fastPaths, const differential::PlayOptions &options) {
    StdoutCapture capture;
    Played p{differential::PlayFibs(fibs, fastPaths, options), {}};
    p.out = capture.Text();
    return p;
}

// Decodes the FIBs both ways; the first difference, or empty. Also checks
// that the play decoded something when it should have.
std::string DecodeBothWays(const std::vector<uint8_t> &fibs, size_t *services = nullptr,
                           unsigned failAllocationEvery = 0) {
    differential::PlayOptions options;
    options.failAllocationEvery = failAllocationEvery;
    const Played plain = PlayCaptured(fibs, false, options);
    const Played fast = PlayCaptured(fibs, true, options);
    auto replay = [&](size_t stopAfter) {
        differential::PlayOptions until = options;
        until.stopAfter = stopAfter;
        const Played a = PlayCaptured(fibs, false, until);
        const Played b = PlayCaptured(fibs, true, until);
        if (a.play.walkAtRunEnd.empty() || b.play.walkAtRunEnd.empty()) return std::string();
        return differential::FirstByteDifference(a.play.walkAtRunEnd.back(), b.play.walkAtRunEnd.back());
    };
    if (services) *services = plain.play.servicesAtRunEnd.empty() ? 0 : plain.play.servicesAtRunEnd.front();
    if (!plain.play.initialised) return "FIC_Init failed";
    return differential::FirstDifference(plain.play, plain.out, fast.play, fast.out, replay);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The FIBs of a corpus recording, whatever its format.
std::vector<uint8_t> RecordingFibs(const char *file) {
    Recording recording;
    if (LoadRecordingFile(CorpusPath(file).c_str(), &recording) != DEMODSIM_OK) return {};
    return recording.fibs;
}

// ---- corpus recordings ----

class CorpusRecording : public ::testing::TestWithParam<const char *> {};

TEST_P(CorpusRecording, DecodesTheSameWithAndWithoutTheFastPaths) {
    const std::vector<uint8_t> fibs = RecordingFibs(GetParam());
    ASSERT_GE(fibs.size(), differential::kFibBytes) << GetParam();
    size_t services = 0;
    EXPECT_EQ(DecodeBothWays(fibs, &services), "") << GetParam();
    EXPECT_GT(services, 0u) << GetParam() << ": the recording describes services";
}

std::string FileCaseName(const ::testing::TestParamInfo<const char *> &info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRecording,
                         ::testing::Values("basic.fic", "data.fic", "announce.fic", "basic.eti"), FileCaseName);

// ---- generated ensembles ----

class GeneratedStream : public ::testing::TestWithParam<generated::NamedEnsemble> {};

// Three carousel cycles, the second and third all repeats; two of the wide
// ensemble, whose walk after every FIB is long.
TEST_P(GeneratedStream, DecodesTheSameWithAndWithoutTheFastPaths) {
    const generated::NamedEnsemble &named = GetParam();
    const unsigned cycle = generated::GenerateEnsemble(named.shape, 0).fibsPerCycle;
    const unsigned cycles = named.shape.componentsPerService ? 2 : 3;
    const generated::GeneratedEnsemble ensemble = generated::GenerateEnsemble(named.shape, cycles * cycle);
    size_t services = 0;
    EXPECT_EQ(DecodeBothWays(ensemble.fic, &services), "") << named.name;
    EXPECT_EQ(services, ensemble.services) << named.name;
}

std::string EnsembleCaseName(const ::testing::TestParamInfo<generated::NamedEnsemble> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, GeneratedStream, ::testing::ValuesIn(generated::kNamedEnsembles),
                         EnsembleCaseName);

// ---- bit-error variants ----

class BitErrorVariant : public ::testing::TestWithParam<BitErrorCase> {};

// The stream the simulated driver plays first: the recording with the
// injector's flips, which carry over from FIB to FIB.
TEST_P(BitErrorVariant, DecodesTheSameWithAndWithoutTheFastPaths) {
    const BitErrorCase &c = GetParam();
    std::vector<uint8_t> fibs = RecordingFibs(c.file);
    ASSERT_GE(fibs.size(), differential::kFibBytes) << c.file;
    BitErrorInjector injector;
    injector.Reset(c.bitErrorRate, c.seed);
    EXPECT_GT(injector.Apply(fibs.data(), fibs.size()), 0u) << "bits flipped";
    EXPECT_EQ(DecodeBothWays(fibs), "") << ::testing::PrintToString(c);
}

std::string BitErrorCaseName(const ::testing::TestParamInfo<BitErrorCase> &info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    const double ber = info.param.bitErrorRate;
    return name + (ber < 5e-4 ? "_1e4" : ber < 5e-3 ? "_1e3" : "_1e2");
}

INSTANTIATE_TEST_SUITE_P(Corpus, BitErrorVariant, ::testing::ValuesIn(kBitErrorCases), BitErrorCaseName);

// ---- record allocations that fail ----

struct FailureCase {
    const char *name;  // a corpus recording or a generated ensemble
    unsigned every;    // FIBs between failed allocations in the first run
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name << ", every " << c.every << " FIBs"; }

// A record that could not be allocated is missing until a later repetition
// of its FIG adds it, so the lists are built in another order than the
// FIGs came, and the fast paths must follow the lists as they are.
class AllocationFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AllocationFailures, DecodeTheSameWithAndWithoutTheFastPaths) {
    const FailureCase &c = GetParam();
    std::vector<uint8_t> fibs;
    if (const generated::EnsembleShape *shape = generated::FindNamedEnsemble(c.name)) {
        const unsigned cycle = generated::GenerateEnsemble(*shape, 0).fibsPerCycle;
        fibs = generated::GenerateEnsemble(*shape, 2 * cycle).fic;
    } else {
        fibs = RecordingFibs(c.name);
    }
    ASSERT_GE(fibs.size(), differential::kFibBytes) << c.name;
    EXPECT_EQ(DecodeBothWays(fibs, nullptr, c.every), "") << ::testing::PrintToString(c);
    // The failures took effect: the records differ from those of the play
    // without them at some FIB.
    differential::PlayOptions failing;
    failing.failAllocationEvery = c.every;
    EXPECT_NE(PlayCaptured(fibs, false, failing).play.digestAfterFib,
              PlayCaptured(fibs, false, {}).play.digestAfterFib)
        << c.name;
}

std::string FailureCaseName(const ::testing::TestParamInfo<FailureCase> &info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name + "_every" + std::to_string(info.param.every);
}

INSTANTIATE_TEST_SUITE_P(Streams, AllocationFailures,
                         ::testing::Values(FailureCase{"basic.fic", 3}, FailureCase{"data.fic", 2},
                                           FailureCase{"announce.fic", 5}, FailureCase{"gen20", 2},
                                           FailureCase{"gen64x12", 4}),
                         FailureCaseName);

// ---- fuzzing seeds ----

// Every seed input of the FIB fuzz targets (fib_decode, fast_paths).
TEST(FuzzSeeds, DecodeTheSameWithAndWithoutTheFastPaths) {
    const std::filesystem::path root = ENSCAN_FUZZ_CORPUS_DIR;
    size_t seeds = 0;
    for (const char *target : {"fib_decode", "fast_paths"}) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(root / target, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        EXPECT_FALSE(files.empty()) << "seeds of " << target << " in " << (root / target).string();
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path &file : files) {
            const std::vector<uint8_t> input = ReadFile(file);
            const std::vector<uint8_t> fibs = differential::FibsFromFuzzInput(input.data(), input.size());
            if (fibs.empty()) continue;
            ++seeds;
            // As fuzz_fast_paths reads them: the high half of the first byte
            // chooses how often a record allocation fails.
            EXPECT_EQ(DecodeBothWays(fibs, nullptr, input[0] >> 4), "")
                << std::string(target) + "/" + file.filename().string();
        }
    }
    EXPECT_GT(seeds, 0u);
}

} // namespace
