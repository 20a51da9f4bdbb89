/*
 * Steps a tuner through a list of channels, opening and closing the driver for each one, and
 * prints a single table or JSON document at the end. A channel without a signal, or whose run did
 * not complete, adds no result, while another open failure, a refused configuration or a failed
 * run ends the scan before any report is written. Each result keeps the channel's radio figures
 * beside its finished report text, which both report builders embed whole. They also take the
 * suggested correction from the same helper, so the two formats agree on it.
 */
#include "bandscan_run.h"

#include <cmath>
#include <cstdio>

#include <demodsim.h>
#include <enscan.h>

#include "json_writer.h"
#include "label_text.h"
#include "progress_line.h"
#include "radio_cli.h"
#include "run_result.h"
#include "radio/band_channels.h"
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

// Integer arithmetic cuts off whatever lies below 1 kHz, and %03u keeps leading zeros: 222064000
// gives 222 and 64, printed as "222.064 MHz".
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
    // Rounding happens here rather than in snprintf so that the zero test below sees the value as
    // printed. With 0 decimals, -0.3 becomes -0.0, which equals 0 and is replaced by a positive
    // zero, giving "+0" where %+ would print "-0". Infinities and NaN become 0 too.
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

// The mode number is the index into the table; a mode outside 1 to 4 falls back to entry 0, "?",
// so the lookup stays within the array.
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
        // Ensembles without radio figures are left out of the mean as well as the sum, and a zero
        // frequency would make the division below meaningless.
        if (!f.radio.present || f.channel.frequencyHz == 0) continue;
        // The offset is scaled by its own carrier, so channels far apart in the band weigh the
        // same: 2274 Hz at 227.36 MHz is about 10 ppm.
        sum += f.radio.frequencyOffsetHz / f.channel.frequencyHz * 1e6;
        ++count;
    }
    // With nothing measured, *suggested stays untouched, so callers must test the result before
    // they use the number.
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
        // The embedded report may lack a final newline; this ends its last line, so that the next
        // append always yields an empty line before the following channel.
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
    // The value is printed only when the helper returns true; a scan without usable figures simply
    // has no such line.
    int ppm = 0;
    if (SuggestedPpm(found, currentPpm, &ppm))
        out += "Suggested --ppm " + std::to_string(ppm) + " (from the frequency offsets measured)\n";
    return out;
}

std::string JsonReport(const std::string &source, const std::vector<TunerChannel> &scanned,
                       const std::vector<Found> &found, int currentPpm) {
    JsonWriter w;
    w.BeginObject();
    w.Key("bandscan");
    w.BeginObject();
    w.Field("source", source);
    w.Key("channels");
    w.BeginArray();
    // Lists every channel asked for, including those that turned out empty, so a reader can tell
    // "scanned, nothing there" from "not scanned".
    for (const TunerChannel &c : scanned) w.String(c.name);
    w.EndArray();
    w.Key("ensembles");
    w.BeginArray();
    for (const Found &f : found) {
        w.BeginObject();
        w.Field("channel", f.channel.name);
        w.Field("frequency_hz", f.channel.frequencyHz);
        w.Field("eid", Hex16(f.eid));
        w.Field("label", f.label);
        w.Field("mode", static_cast<uint64_t>(f.radio.mode));
        w.RealField("snr_db", f.radio.snrDb);
        w.RealField("frequency_offset_hz", f.radio.frequencyOffsetHz);
        w.RealField("frequency_offset_ppm", f.radio.frequencyOffsetPpm);
        // The channel's scan document, read back as a value: a bandscan
        // takes no FIG census, so it has no one-decimal figures to keep.
        w.Key("scan");
        // This needs f.report to be JSON, which holds because the same options.format that selects
        // this function is passed to the run that wrote the report.
        w.Value(Json::parse(f.report, nullptr, false));
        w.EndObject();
    }
    w.EndArray();
    w.Key("suggested_ppm");
    // The key is written in either case, with null for "no suggestion", so that a consumer can
    // tell that from a suggestion of 0.
    if (int ppm = 0; SuggestedPpm(found, currentPpm, &ppm))
        w.Signed(ppm);
    else
        w.Null();
    w.EndObject();
    w.EndObject();
    return w.Take();
}

} // namespace

bool ParseChannelList(const std::string &text, std::vector<TunerChannel> *channels, std::string *error) {
    std::vector<radio::BandChannel> band;
    // Cleared before parsing, so a rejected list leaves the caller with no channels rather than
    // those of an earlier call.
    channels->clear();
    if (!radio::ParseBandChannelList(text, &band, error)) {
        *error = "--channels: " + *error;
        return false;
    }
    for (const radio::BandChannel &c : band) channels->push_back({c.name, c.frequencyHz});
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
    // Resolved once, because the same limit serves both to open the source and as the time limit
    // noted in the run's context.
    const unsigned timeoutMs = options.timeoutMs ? *options.timeoutMs : kDefaultTimeoutMs;
    ProgressLine progress(streams, !options.trace && streams.ErrorIsTerminal());

    std::vector<Found> found;
    for (size_t i = 0; i < channels.size(); ++i) {
        const TunerChannel &channel = channels[i];
        progress.Show("bandscan: " + channel.name + " (" + Megahertz(channel.frequencyHz) + "), channel " +
                      std::to_string(i + 1) + " of " + std::to_string(channels.size()) + ", " +
                      std::to_string(found.size()) + (found.size() == 1 ? " ensemble" : " ensembles") + " found");
        // A fresh copy for each channel: the user's gain, ppm and other settings carry over, while
        // frequency, name and quick probe are set here without altering options.
        RadioCliOptions radio = options.radio;
        radio.frequencyHz = channel.frequencyHz;
        radio.channel = channel.name;
        radio.quickProbe = true;
        // Must come before the open call, which is given only the source and the timeout and so
        // has no other way to learn the channel.
        ApplyRadioOptions(radio);
        const int rc = DEMODSIM_OpenSource(source.c_str(), timeoutMs);
        // No signal on the channel: the quick probe, or no FIBs in the time allowed.
        if (rc == DEMODSIM_E_FORMAT || rc == DEMODSIM_E_NODATA) continue;
        if (rc != DEMODSIM_OK) {
            progress.Clear();
            streams.WriteError(DescribeOpenFailure(source, rc, DEMODSIM_ErrorText(rc)) + "\n");
            // Running out of memory counts as a failure of the program (1); other open errors are
            // put down to the source named by the user (2). Either way, the ensembles found so far
            // are not reported.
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
        // One call fills f from two sides: the report text through the pointer, the ensemble id
        // and label through the callback. The label stays empty unless the MCI marks it valid.
        const bool ok = RunLibraryOnOpenSource(options, context, &f.report, &failure, streams, [&f](const MCI &mci) {
            f.eid = mci.EId;
            if (mci.EnsLabelValid)
                f.label = DecodeLabel(mci.EnsLabel, mci.EnsLabelCharFlags, mci.EnsLabelCharset).text;
        });
        // Output is restored and the driver closed before ok is looked at, so the error message
        // below is not diverted and the next channel can open the source anew.
        streams.Restore();
        DEMODSIM_Close();
        if (!ok) {
            progress.Clear();
            streams.WriteError(failure);
            return kExitFailure;
        }
        // A signal whose run did not complete is no ensemble to report.
        if (context.run.outcome != RunOutcome::Complete) continue;
        f.radio = context.run.counters.radio;
        found.push_back(std::move(f));
    }
    // The progress line has to go before the report is written, or the two would mix on a terminal
    // that shows both streams.
    progress.Clear();
    streams.WriteOutput(options.format == OutputFormat::Json ? JsonReport(source, channels, found, options.radio.ppm)
                                                             : TableReport(found, channels.size(), options.radio.ppm));
    return kExitComplete;
}
