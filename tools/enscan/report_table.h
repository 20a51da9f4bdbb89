// The MCI as a UTF-8 table for people: the ensemble, then one block per
// service with its components, then the line of what is still missing.
#pragma once

#include <string>

#include <enscan.h>

class FigCensus;

struct TableContext {
    std::string recordingName; // shown in the heading
    unsigned countUsed;        // CRC-good FIBs after which the run completed
    const FigCensus *census = nullptr; // the run's FIBs, for the clusters no service lists
};

std::string FormatTable(const MCI &mci, const TableContext &context);
