// The input side's codes as the driver exports them: kInputFormat... to
// DEMODSIM_FORMAT_..., kInputError... to DEMODSIM_E_... (callers rely on
// the exported numbers, whatever the input side calls them).
#pragma once

#include <cstdint>

int32_t ExportedFormat(int inputFormat);
int ExportedStatus(int inputStatus);
