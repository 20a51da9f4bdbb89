// The FIBs of a scan, read by the tool itself for its FIG census: the
// library hands out its records but not the FIBs. A recording file is
// played once more, after the run, to a callback of the tool's own, metered
// to the same count of CRC-good FIBs. Standard input, network sources and
// tuners cannot be read a second time: their FIBs are counted while the
// run lasts, from the driver's FIB observer, which sees every FIB the
// driver hands the library.
#pragma once

#include <string>

#include "fig_census.h"

// After the library's run has ended and the driver is closed. False (and
// *problem says why) when the recording cannot be played again.
bool ReplayForCensus(const std::string &path, unsigned goodFibs, int pace, FigCensus *census, std::string *problem);

// While it lives, the census is fed from the driver's FIB observer; it
// must end after the driver has stopped and before the census is read.
class LiveCensus {
public:
    explicit LiveCensus(FigCensus *census);
    ~LiveCensus();
    LiveCensus(const LiveCensus &) = delete;
    LiveCensus &operator=(const LiveCensus &) = delete;
};
