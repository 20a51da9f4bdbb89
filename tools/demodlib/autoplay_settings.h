// The settings through which an application that knows nothing of the
// driver's controls is given a recording: environment variables read when the
// library registers its callback.
#pragma once

#include <cstdint>
#include <string>

struct AutoPlaySettings {
    std::string recording; // DEMODSIM_RECORDING; empty: nothing to play
    int32_t pace = 0;      // DEMODSIM_PACE: DEMODSIM_PACE_FAST or _REALTIME
};

// Reads every DEMODSIM_ variable of the environment. False when one is
// misspelt or has a value that cannot be used; *problem then holds one
// line (no newline) that names the variable, its value and what is wrong.
bool ReadAutoPlaySettings(AutoPlaySettings *settings, std::string *problem);

// The problem line for a recording that cannot be played: its path, the
// reason, and for a relative path the directory it was taken from.
std::string DescribeAutoPlayOpenFailure(const std::string &path, const char *reason);
