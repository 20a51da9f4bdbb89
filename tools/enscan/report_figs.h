// The FIG census (enscan scan --figs) as table lines and as the JSON
// object `figs`.
#pragma once

#include <string>

#include "fig_census.h"
#include "json_writer.h"

// The census block of the table, from its heading to its last line.
std::string FigCensusTable(const FigCensus &census, int transmissionMode);

// The value of the key `figs`.
void WriteFigCensusJson(JsonWriter &w, const FigCensus &census, int transmissionMode);
