/*
 * Turns the radio options of the command line into a RadioCliOptions and passes that to the
 * driver. TakeRadioOption looks at one argument per call and answers No before taking a value when
 * it is some other option, so the caller can go on to its own. The collected values reach the
 * driver only through ApplyRadioOptions.
 */
#include "radio_cli.h"

#include <demodsim.h>

#include "cli_args.h"

RadioOptionTaken TakeRadioOption(CliArgs &cursor, RadioCliOptions *options, std::string *error) {
    const std::string &arg = cursor.arg;
    if (arg != "--iq-format" && arg != "--mode") return RadioOptionTaken::No;
    std::string text;
    if (!cursor.TakeValue(&text)) {
        *error = arg + " needs a value";
        return RadioOptionTaken::Error;
    }
    if (arg == "--iq-format") {
        static const char *const kNames[] = {"u8", "s8", "s16", "f32"};
        for (int i = 0; i < 4; ++i) {
            if (text == kNames[i]) {
                // kNames has to keep the order of the driver's consecutive constants, as the index
                // is added to the first: "s16" is entry 2 and gives DEMODSIM_IQ_U8 + 2.
                options->iqFormat = DEMODSIM_IQ_U8 + i;
                return RadioOptionTaken::Yes;
            }
        }
        *error = "--iq-format is 'u8', 's8', 's16' or 'f32', not '" + text + "'";
        return RadioOptionTaken::Error;
    }
    static const char *const kModes[] = {"1", "2", "3", "4", "I", "II", "III", "IV"};
    for (int i = 0; i < 8; ++i) {
        if (text == kModes[i]) {
            // Digits fill entries 0 to 3 and numerals 4 to 7, so both fold to one mode: "III" is
            // entry 6, and 6 % 4 + 1 = 3.
            options->mode = i % 4 + 1;
            return RadioOptionTaken::Yes;
        }
    }
    *error = "--mode is a transmission mode from 1 to 4 (or I to IV), not '" + text + "'";
    return RadioOptionTaken::Error;
}

const char *RadioOptionsHelp() {
    return "  --iq-format F    IQ samples in format F: u8 (as rtl_sdr writes), s8, s16\n"
           "                   or f32; without it, told by the suffix (.cu8 .u8 .iq,\n"
           "                   .cs8, .cs16, .cf32 .cfile; .wav from its header)\n"
           "  --mode M         transmission mode of IQ samples, 1-4 (default: detected)\n";
}

bool ApplyRadioOptions(const RadioCliOptions &options) {
    DemodRadioOptions radio{};
    radio.mode = options.mode;
    radio.iqFormat = options.iqFormat;
    return DEMODSIM_SetRadioOptions(&radio) == DEMODSIM_OK;
}
