// The MCI as JSON: every field of every record as the library holds it,
// labels also decoded, the result of ENSCAN_GetMCI and the run's counters.
// The shape is documented in docs/json-format.md.
#pragma once

#include "json_writer.h"

#include <string>

#include <enscan.h>

#include "run_result.h"

constexpr unsigned kJsonFormatVersion = 1;

// mci is null for a run that handed out no MCI.
std::string FormatJson(const MCI *mci, const ReportContext &context, JsonLayout layout = JsonLayout::Indented);
