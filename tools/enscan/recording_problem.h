// The one line that names a recording the driver refused and what is
// wrong with it, e.g. "enscan: x.fic: length is not a multiple of 32 bytes".
#pragma once

#include <string>

// code is the DEMODSIM_E... result of DEMODSIM_Open, driverText its
// DEMODSIM_ErrorText. The file is looked at again for the details the
// driver's code does not carry (its length, whether it opens).
std::string DescribeRecordingProblem(const std::string &path, int code, const std::string &driverText);
