// The FIBs of a scan, played once more to the tool for its FIG census: the
// library hands out its records but not the FIBs, so the tool registers a
// callback of its own with the driver and has the recording file played
// again, metered to the same count of CRC-good FIBs. A file only: standard
// input and network sources cannot be read a second time.
#pragma once

#include <string>

#include "fig_census.h"

// After the library's run has ended and the driver is closed. False (and
// *problem says why) when the recording cannot be played again.
bool ReplayForCensus(const std::string &path, unsigned goodFibs, int pace, FigCensus *census, std::string *problem);
