// What the tool says about the framing of the input: the table's closing
// lines when anything was skipped, the line about a cut tail, and the
// words for the recording's format.
#pragma once

#include <string>

#include "run_result.h"

// What the driver says about the framing of the open input
// (DEMODSIM_GetInputStats); zeros when it cannot say.
InputCounters ReadInputCounters();

// What the driver says about the radio front end of an open IQ
// recording; present false for other inputs.
RadioFigures ReadRadioFigures();

// The table's line about the signal of an IQ recording, empty for other inputs.
std::string RadioTableLines(const RadioFigures &radio);

// "ETI-NI", "FIC", "EDI AF", "pcap" (or "unknown").
const char *InputFormatTitle(int format);
// The frames of the format in the plural: "ETI frames", "FIBs", "AF packets".
const char *InputUnitName(int format);

// The table's last lines ("Input: ..." and "Skipped: ..."), empty when
// nothing was skipped.
std::string InputTableLines(const RunCounters &counters);

// The stderr line for an incomplete last frame, empty when there was none.
std::string TailLine(const std::string &name, const RunCounters &counters);
