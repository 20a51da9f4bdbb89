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

void AddRadioOptions(CommandLine &line, RadioCliOptions *options) {
    line.Value("--channel", [options](const std::string &text) {
        std::string error;
        if (!ChannelFrequency(text, &options->frequencyHz, &error)) return "--channel: " + error;
        options->channel.clear();
        for (char c : text) options->channel += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return std::string();
    });
    line.Value("--frequency", [options](const std::string &text) {
        if (DEMODSIM_ParseFrequency(text.c_str(), &options->frequencyHz) != DEMODSIM_OK)
            return "--frequency is a frequency such as 227.360M, 227.36MHz or 227360000, not '" + text + "'";
        options->channel.clear();
        return std::string();
    });
    line.Value("--gain", [options](const std::string &text) {
        if (ParseGain(text, options)) return std::string();
        return "--gain is auto or a gain in dB from -10 to 100 such as 49.6, not '" + text + "'";
    });
    line.Value("--ppm", [options](const std::string &text) {
        if (ParsePpm(text, &options->ppm)) return std::string();
        return "--ppm is a whole number of ppm from -1000 to 1000, not '" + text + "'";
    });
    line.Value("--iq-format", WordOf<int>("--iq-format",
                                          {{"u8", DEMODSIM_IQ_U8},
                                           {"s8", DEMODSIM_IQ_S8},
                                           {"s16", DEMODSIM_IQ_S16},
                                           {"f32", DEMODSIM_IQ_F32}},
                                          "'u8', 's8', 's16' or 'f32'", &options->iqFormat));
    line.Value("--mode", WordOf<int>("--mode",
                                     {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"I", 1}, {"II", 2}, {"III", 3}, {"IV", 4}},
                                     "a transmission mode from 1 to 4 (or I to IV)", &options->mode));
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
