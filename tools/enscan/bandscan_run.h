// `enscan bandscan TUNER [--channels LIST]`: tunes to each channel in turn,
// passes the empty ones after the driver's quick probe (300 ms of samples),
// runs the library to a complete MCI on each channel with a DAB signal, and
// reports every ensemble found with its signal's figures, and the --ppm
// correction that the measured frequency offsets suggest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"

class StdStreams;

struct TunerChannel {
    std::string name; // "12C"
    uint32_t frequencyHz = 0;
};

// A --channels value: names and ranges of the raster separated by commas
// ("5A-13F", "11D,12C", "5A-5D,LA"), each channel once, in the order
// written. False with the usage line in *error.
bool ParseChannelList(const std::string &text, std::vector<TunerChannel> *channels, std::string *error);

// Runs the band scan; answers the exit status: 0 scanned (whatever was
// found), 1 library or driver failure, 2 usage or a tuner that fails.
int RunBandscanCommand(const ScanOptions &options, const std::string &channels, StdStreams &streams);
