#include "radio_cli.h"

#include <cctype>

#include <demodsim.h>

#include "cli_args.h"

namespace {

std::string ChannelNames() {
    std::string names;
    char name[8];
    for (uint32_t i = 0; DEMODSIM_GetChannel(i, name, sizeof name, nullptr) == DEMODSIM_OK; ++i)
        names += (names.empty() ? "" : " ") + std::string(name);
    return names;
}

// "auto", or dB with at most one decimal ("49.6", "-1"): tenths of dB.
bool ParseGain(const std::string &text, RadioCliOptions *options) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") {
        options->autoGain = true;
        return true;
    }
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) ++at;
    int tenths = 0, digits = 0, decimals = -1;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9' && digits < 5 && decimals < 1) {
            tenths = tenths * 10 + (c - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    if (decimals <= 0) tenths *= 10;
    if (negative) tenths = -tenths;
    if (tenths < -100 || tenths > 1000) return false;
    options->autoGain = false;
    options->gainTenthsDb = tenths;
    return true;
}

bool ParsePpm(const std::string &text, int *ppm) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) ++at;
    if (at >= text.size() || text.size() - at > 4) return false;
    int value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        value = value * 10 + (text[at] - '0');
    }
    if (value > 1000) return false;
    *ppm = negative ? -value : value;
    return true;
}

} // namespace

bool ChannelFrequency(const std::string &name, uint32_t *hz, std::string *error) {
    if (DEMODSIM_ChannelFrequency(name.c_str(), hz) == DEMODSIM_OK) return true;
    *error = "unknown channel '" + name + "' (the channels are " + ChannelNames() + ")";
    return false;
}

RadioOptionTaken TakeRadioOption(CliArgs &cursor, RadioCliOptions *options, std::string *error) {
    const std::string &arg = cursor.arg;
    if (arg != "--iq-format" && arg != "--mode" && arg != "--channel" && arg != "--frequency" && arg != "--gain" &&
        arg != "--ppm")
        return RadioOptionTaken::No;
    std::string text;
    if (!cursor.TakeValue(&text)) {
        *error = arg + " needs a value";
        return RadioOptionTaken::Error;
    }
    if (arg == "--channel") {
        if (!ChannelFrequency(text, &options->frequencyHz, error)) {
            *error = "--channel: " + *error;
            return RadioOptionTaken::Error;
        }
        options->channel.clear();
        for (char c : text) options->channel += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return RadioOptionTaken::Yes;
    }
    if (arg == "--frequency") {
        if (DEMODSIM_ParseFrequency(text.c_str(), &options->frequencyHz) != DEMODSIM_OK) {
            *error = "--frequency is a frequency such as 227.360M, 227.36MHz or 227360000, not '" + text + "'";
            return RadioOptionTaken::Error;
        }
        options->channel.clear();
        return RadioOptionTaken::Yes;
    }
    if (arg == "--gain") {
        if (ParseGain(text, options)) return RadioOptionTaken::Yes;
        *error = "--gain is auto or a gain in dB from -10 to 100 such as 49.6, not '" + text + "'";
        return RadioOptionTaken::Error;
    }
    if (arg == "--ppm") {
        if (ParsePpm(text, &options->ppm)) return RadioOptionTaken::Yes;
        *error = "--ppm is a whole number of ppm from -1000 to 1000, not '" + text + "'";
        return RadioOptionTaken::Error;
    }
    if (arg == "--iq-format") {
        static const char *const kNames[] = {"u8", "s8", "s16", "f32"};
        for (int i = 0; i < 4; ++i) {
            if (text == kNames[i]) {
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
           "  --mode M         transmission mode of IQ samples, 1-4 (default: detected)\n"
           "  --channel C      a tuner (rtl_tcp://HOST:PORT, rtlsdr://INDEX) tuned to DAB\n"
           "                   channel C: 5A-13F (Band III), LA-LW (L-band)\n"
           "  --frequency F    ... or to F: 227.360M, 227.36MHz, 227360000\n"
           "  --gain G         the tuner's gain: auto (default) or dB, such as 49.6\n"
           "  --ppm N          the tuner's frequency correction in ppm (default 0)\n";
}

bool ApplyRadioOptions(const RadioCliOptions &options) {
    DemodRadioOptions radio{};
    radio.mode = options.mode;
    radio.iqFormat = options.iqFormat;
    radio.tuningHz = options.frequencyHz;
    DemodTuning tuning{};
    tuning.frequencyHz = options.frequencyHz;
    tuning.ppm = options.ppm;
    tuning.autoGain = options.autoGain ? 1 : 0;
    tuning.gainTenthsDb = options.gainTenthsDb;
    tuning.quickProbe = options.quickProbe ? 1 : 0;
    return DEMODSIM_SetRadioOptions(&radio) == DEMODSIM_OK && DEMODSIM_SetTuning(&tuning) == DEMODSIM_OK;
}
