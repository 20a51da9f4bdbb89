// The radio options that scan and watch share (--iq-format, --mode, and for
// a tuner --channel, --frequency, --gain, --ppm): parsed from the command
// line and handed to the driver before the source opens.
#pragma once

#include <cstdint>
#include <string>

struct CliArgs;

struct RadioCliOptions {
    int iqFormat = 0; // DEMODSIM_IQ_...: 0, by the file's suffix
    int mode = 0;     // 0: detected; 1-4 forced
    // A tuner's (rtl_tcp://, rtlsdr://):
    uint32_t frequencyHz = 0; // --channel or --frequency; 0: as the tuner is
    std::string channel;      // the --channel name, upper case
    int ppm = 0;
    bool autoGain = true;
    int gainTenthsDb = 0;
    bool quickProbe = false; // set by bandscan
};

// The channel's centre frequency, or false with the usage line (the valid
// names listed) in *error.
bool ChannelFrequency(const std::string &name, uint32_t *hz, std::string *error);

enum class RadioOptionTaken { No, Yes, Error };

// Takes the option under the cursor when it is a radio option; Error with
// the usage line in *error when its value is wrong.
RadioOptionTaken TakeRadioOption(CliArgs &cursor, RadioCliOptions *options, std::string *error);

// The options' lines of the help text.
const char *RadioOptionsHelp();

// Hands the options to the driver, for the source opened next.
bool ApplyRadioOptions(const RadioCliOptions &options);
