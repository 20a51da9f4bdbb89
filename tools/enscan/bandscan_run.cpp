#include "bandscan_run.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include <demodsim.h>
#include <enscan.h>

#include "json_writer.h"
#include "label_text.h"
#include "radio_cli.h"
#include "run_result.h"
#include "recording_problem.h"
#include "scan_run.h"
#include "std_streams.h"

namespace {

struct Found {
    TunerChannel channel;
    uint16_t eid = 0;
    std::string label; // UTF-8, "" when none came
    RadioFigures radio;
    std::string report; // the scan's table or JSON document for the channel
};

std::string Upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The raster in order, as the driver has it.
std::vector<TunerChannel> Raster() {
    std::vector<TunerChannel> raster;
    char name[8];
    uint32_t hz = 0;
    for (uint32_t i = 0; DEMODSIM_GetChannel(i, name, sizeof name, &hz) == DEMODSIM_OK; ++i) raster.push_back({name, hz});
    return raster;
}

int IndexIn(const std::vector<TunerChannel> &raster, const std::string &name) {
    for (size_t i = 0; i < raster.size(); ++i)
        if (raster[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string Megahertz(uint32_t hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u MHz", hz / 1000000, (hz / 1000) % 1000);
    return text;
}

std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Signed, with no "-0" for what rounds to zero.
std::string Fixed(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::isfinite(value) ? std::round(value * scale) / scale : 0.0;
    if (rounded == 0) rounded = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%+.*f", decimals, rounded);
    return text;
}

std::string Plain(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(value) ? value : 0.0);
    return text;
}

const char *RomanMode(int mode) {
    static const char *const kModes[] = {"?", "I", "II", "III", "IV"};
    return kModes[mode >= 1 && mode <= 4 ? mode : 0];
}

// The correction that would have put each carrier where it belongs: the
// tuner's frequency sits too low by the offset measured (a carrier seen too
// high), so the correction grows by it. Rounded to whole ppm, the mean over
// the ensembles found.
bool SuggestedPpm(const std::vector<Found> &found, int currentPpm, int *suggested) {
    double sum = 0;
    int count = 0;
    for (const Found &f : found) {
        if (!f.radio.present || f.channel.frequencyHz == 0) continue;
        sum += f.radio.frequencyOffsetHz / f.channel.frequencyHz * 1e6;
        ++count;
    }
    if (count == 0) return false;
    *suggested = currentPpm - static_cast<int>(std::lround(sum / count));
    return true;
}

std::string TableReport(const std::vector<Found> &found, size_t scanned, int currentPpm) {
    std::string out;
    for (const Found &f : found) {
        out += "Channel " + f.channel.name + ", " + Megahertz(f.channel.frequencyHz) + ": ensemble " + Hex16(f.eid) +
               (f.label.empty() ? "" : "  " + f.label) + ", mode " + RomanMode(f.radio.mode) + ", SNR " +
               Plain(f.radio.snrDb, 1) + " dB, frequency offset " +
               Fixed(f.radio.frequencyOffsetHz, 0) + " Hz\n\n";
        out += f.report;
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += "\n";
    }
    out += "Band scan: " + std::to_string(found.size()) + (found.size() == 1 ? " ensemble" : " ensembles") +
           " on " + std::to_string(scanned) + (scanned == 1 ? " channel" : " channels");
    if (!found.empty()) {
        out += " (";
        for (size_t i = 0; i < found.size(); ++i) out += (i ? ", " : "") + found[i].channel.name;
        out += ")";
    }
    out += "\n";
    int ppm = 0;
    if (SuggestedPpm(found, currentPpm, &ppm))
        out += "Suggested --ppm " + std::to_string(ppm) + " (from the frequency offsets measured)\n";
    return out;
}

std::string JsonReport(const std::string &source, const std::vector<TunerChannel> &scanned,
                       const std::vector<Found> &found, int currentPpm) {
    // The scan documents of the ensembles are whole JSON documents of their
    // own, so the outer one is written by hand around them.
    std::string out = "{\n  \"bandscan\": {\n    \"source\": \"" + JsonEscape(source) + "\",\n";
    out += "    \"channels\": [";
    for (size_t i = 0; i < scanned.size(); ++i) out += (i ? ", \"" : "\"") + scanned[i].name + "\"";
    out += "],\n    \"ensembles\": [";
    for (size_t i = 0; i < found.size(); ++i) {
        const Found &f = found[i];
        char numbers[256];
        std::snprintf(numbers, sizeof numbers,
                      "\"mode\": %d, \"snr_db\": %.3f, \"frequency_offset_hz\": %.3f, \"frequency_offset_ppm\": %.3f",
                      f.radio.mode, std::isfinite(f.radio.snrDb) ? f.radio.snrDb : 0.0,
                      std::isfinite(f.radio.frequencyOffsetHz) ? f.radio.frequencyOffsetHz : 0.0,
                      std::isfinite(f.radio.frequencyOffsetPpm) ? f.radio.frequencyOffsetPpm : 0.0);
        std::string scan = f.report;
        while (!scan.empty() && (scan.back() == '\n' || scan.back() == ' ')) scan.pop_back();
        out += std::string(i ? "," : "") + "\n      {\"channel\": \"" + f.channel.name +
               "\", \"frequency_hz\": " + std::to_string(f.channel.frequencyHz) + ", \"eid\": \"" + Hex16(f.eid) +
               "\", \"label\": \"" + JsonEscape(f.label) + "\", " + numbers + ",\n       \"scan\": " +
               (scan.empty() ? std::string("null") : scan) + "}";
    }
    out += found.empty() ? "],\n" : "\n    ],\n";
    int ppm = 0;
    out += "    \"suggested_ppm\": " + (SuggestedPpm(found, currentPpm, &ppm) ? std::to_string(ppm) : "null") + "\n";
    out += "  }\n}\n";
    return out;
}

} // namespace

bool ParseChannelList(const std::string &text, std::vector<TunerChannel> *channels, std::string *error) {
    const std::vector<TunerChannel> raster = Raster();
    channels->clear();
    auto add = [channels](const TunerChannel &c) {
        for (const TunerChannel &had : *channels)
            if (had.name == c.name) return;
        channels->push_back(c);
    };
    if (Trim(text).empty()) {
        *error = "--channels needs channels: a list such as 11D,12C or a range such as 5A-13F";
        return false;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = Upper(Trim(text.substr(start, comma - start)));
        start = comma + 1;
        if (item.empty()) {
            *error = "--channels has an empty item in '" + text + "'";
            return false;
        }
        const size_t dash = item.find('-');
        if (dash == std::string::npos) {
            TunerChannel c{item, 0};
            if (!ChannelFrequency(item, &c.frequencyHz, error)) {
                *error = "--channels: " + *error;
                return false;
            }
            add(c);
            continue;
        }
        const std::string first = Trim(item.substr(0, dash)), last = Trim(item.substr(dash + 1));
        const int from = IndexIn(raster, first), to = IndexIn(raster, last);
        if (from < 0 || to < 0) {
            uint32_t ignored = 0;
            const std::string &bad = from < 0 ? first : last;
            if (!ChannelFrequency(bad, &ignored, error)) {
                *error = "--channels: " + *error;
            } else {
                *error = "--channels: the offset block " + bad + " cannot bound a range; name it on its own";
            }
            return false;
        }
        if (from > to) {
            *error = "--channels: the range " + item + " runs backwards (the raster goes 5A ... 13F, LA ... LW)";
            return false;
        }
        for (int i = from; i <= to; ++i) add(raster[static_cast<size_t>(i)]);
    }
    return true;
}

int RunBandscanCommand(const ScanOptions &options, const std::string &channelText, StdStreams &streams) {
    const std::string &source = options.recording;
    if (!IsTunerSource(source)) {
        streams.WriteError("enscan: bandscan needs a tuner (rtl_tcp://HOST:PORT or rtlsdr://INDEX), not '" + source +
                           "'\n");
        return kExitUsage;
    }
    std::vector<TunerChannel> channels;
    std::string error;
    if (!ParseChannelList(channelText, &channels, &error)) {
        streams.WriteError("enscan: " + error + "\n");
        return kExitUsage;
    }
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    config.pace = options.pace == Pace::Realtime ? DEMODSIM_PACE_REALTIME : DEMODSIM_PACE_FAST;
    const unsigned timeoutMs = options.timeoutMs ? *options.timeoutMs : kDefaultTimeoutMs;
    const bool progress = !options.trace && streams.ErrorIsTerminal();
    size_t progressWidth = 0;

    std::vector<Found> found;
    for (size_t i = 0; i < channels.size(); ++i) {
        const TunerChannel &channel = channels[i];
        if (progress) {
            std::string line = "bandscan: " + channel.name + " (" + Megahertz(channel.frequencyHz) + "), channel " +
                               std::to_string(i + 1) + " of " + std::to_string(channels.size()) + ", " +
                               std::to_string(found.size()) + (found.size() == 1 ? " ensemble" : " ensembles") +
                               " found";
            const size_t width = line.size();
            if (line.size() < progressWidth) line += std::string(progressWidth - line.size(), ' ');
            progressWidth = width;
            streams.WriteError("\r" + line);
        }
        RadioCliOptions radio = options.radio;
        radio.frequencyHz = channel.frequencyHz;
        radio.channel = channel.name;
        radio.quickProbe = true;
        ApplyRadioOptions(radio);
        const int rc = DEMODSIM_OpenSource(source.c_str(), timeoutMs);
        // No signal on the channel: the quick probe, or no FIBs in the time allowed.
        if (rc == DEMODSIM_E_FORMAT || rc == DEMODSIM_E_NODATA) continue;
        if (rc != DEMODSIM_OK) {
            if (progress) streams.WriteError("\r" + std::string(progressWidth, ' ') + "\r");
            streams.WriteError(DescribeOpenFailure(source, rc, DEMODSIM_ErrorText(rc)) + "\n");
            return rc == DEMODSIM_E_MEMORY ? kExitFailure : kExitUsage;
        }
        if (DEMODSIM_Configure(&config) != DEMODSIM_OK) {
            DEMODSIM_Close();
            streams.WriteError("enscan: the driver refused its configuration\n");
            return kExitFailure;
        }
        ReportContext context;
        context.recordingName = source + " " + channel.name;
        context.pace = options.pace == Pace::Realtime ? "realtime" : "fast";
        context.run.countUsed = options.count ? *options.count : kDefaultCount;
        context.run.timeoutMs = timeoutMs;
        Found f;
        f.channel = channel;
        std::string failure;
        streams.DivertLibraryOutput(options.trace);
        const bool ok = RunLibraryOnOpenSource(options, context, &f.report, &failure, streams, [&f](const MCI &mci) {
            f.eid = mci.EId;
            if (mci.EnsLabelValid)
                f.label = DecodeLabel(mci.EnsLabel, mci.EnsLabelCharFlags, mci.EnsLabelCharset).text;
        });
        streams.Restore();
        DEMODSIM_Close();
        if (!ok) {
            streams.WriteError(failure);
            return kExitFailure;
        }
        // A signal whose run did not complete is no ensemble to report.
        if (context.run.outcome != RunOutcome::Complete) continue;
        f.radio = context.run.counters.radio;
        found.push_back(std::move(f));
    }
    if (progress) streams.WriteError("\r" + std::string(progressWidth, ' ') + "\r");
    streams.WriteOutput(options.format == OutputFormat::Json ? JsonReport(source, channels, found, options.radio.ppm)
                                                             : TableReport(found, channels.size(), options.radio.ppm));
    return kExitComplete;
}
