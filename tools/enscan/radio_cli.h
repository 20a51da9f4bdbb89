// The radio options that scan and watch share (--iq-format, --mode): parsed
// from the command line and handed to the driver before the source opens.
#pragma once

#include <string>

struct CliArgs;

struct RadioCliOptions {
    int iqFormat = 0; // DEMODSIM_IQ_...: 0, by the file's suffix
    int mode = 0;     // 0: detected; 1-4 forced
};

enum class RadioOptionTaken { No, Yes, Error };

// Takes the option under the cursor when it is a radio option; Error with
// the usage line in *error when its value is wrong.
RadioOptionTaken TakeRadioOption(CliArgs &cursor, RadioCliOptions *options, std::string *error);

// The options' lines of the help text.
const char *RadioOptionsHelp();

// Hands the options to the driver, for the source opened next.
bool ApplyRadioOptions(const RadioCliOptions &options);
