// The generated ensembles of the benchmarks: the generator itself lives in
// tests/support/ensemble_generator.h, which the tests share; here it is
// named in the benchmarks' namespace, with a FIG count for the reports.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/ensemble_generator.h"

namespace bench {

using generated::EnsembleShape;
using generated::FindNamedEnsemble;
using generated::GeneratedEnsemble;
using generated::GenerateEnsemble;
using generated::kNamedEnsembles;
using generated::kWide64x12;

// Counts of FIG type/extension in a stream (for the reports): index
// type * 32 + extension, type 0 and 1 only.
std::vector<unsigned> CountFigs(const std::vector<uint8_t> &fic);

} // namespace bench
