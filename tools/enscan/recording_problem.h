// The one line that names a recording the driver refused and what is
// wrong with it, e.g. "enscan: x.fic: length is not a multiple of 32 bytes".
#pragma once

#include <string>

#include <cstdint>

struct InputCounters;

// code is the DEMODSIM_E... result of DEMODSIM_Open, driverText its
// DEMODSIM_ErrorText. The file is looked at again for the details the
// driver's code does not carry (its length, whether it opens); for
// standard input, bytesRead says how much of it was searched.
std::string DescribeRecordingProblem(const std::string &path, int code, const std::string &driverText,
                                     uint64_t bytesRead = 0);

// The line for a source the driver could not open: the driver's own
// account (DEMODSIM_GetOpenProblem) when it gave one, which may already
// begin with the source's name, else as DescribeRecordingProblem says.
std::string DescribeOpenFailure(const std::string &source, int code, const std::string &driverText);

// The line for standard input that gave no FIB at all: nothing
// recognisable in what it held, not one whole unit, or nothing.
std::string DescribeStandardInputWithoutFibs(const InputCounters &input);
