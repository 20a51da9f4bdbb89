/*
 * Renders the tallies of a FigCensus twice, as aligned text lines and as a JSON object. Both forms
 * walk census.Tallies() in its own order and derive their intervals from MeanInterval. Intervals
 * are counted in FIBs and turned into milliseconds by the FIB duration of the transmission mode. A
 * kind seen in fewer than two FIBs has no interval, so the text leaves that part out and the JSON
 * writes null.
 */
#include "report_figs.h"

#include <cstdio>

namespace {

// Divides by the gaps between FIBs, not by the FIBs: 4 FIBs with an interval sum of 30 have 3 gaps
// and a mean of 10. The 0 for fewer than two FIBs only avoids a division by zero; callers test
// t.fibs themselves before showing a mean.
double MeanInterval(const FigTally &t) {
    return t.fibs > 1 ? static_cast<double>(t.intervalSum) / static_cast<double>(t.fibs - 1) : 0.0;
}

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

std::string FigCensusTable(const FigCensus &census, int transmissionMode) {
    const double ms = MillisecondsPerFib(transmissionMode);
    std::string out = "FIGs in the " + std::to_string(census.Fibs()) + " FIBs of the run (" +
                      std::to_string(census.CrcFailures()) + " with a bad CRC, not read), " + OneDecimal(ms) +
                      " ms per FIB; repetition in FIBs (ms):\n";
    for (const auto &[kind, t] : census.Tallies()) {
        std::string line = "  FIG " + FigKindName(kind);
        // Pads the name to column 14 so that the counts line up; a longer name still gets one
        // space.
        line.append(line.size() < 14 ? 14 - line.size() : 1, ' ');
        line += std::to_string(t.count) + (t.count == 1 ? " FIG" : " FIGs") + " in " + std::to_string(t.fibs) +
                (t.fibs == 1 ? " FIB" : " FIBs");
        if (t.fibs > 1)
            line += ", every " + OneDecimal(MeanInterval(t)) + " (" + OneDecimal(MeanInterval(t) * ms) +
                    ") on average, at most " + std::to_string(t.longestInterval) + " (" +
                    OneDecimal(static_cast<double>(t.longestInterval) * ms) + ")";
        if (!LibraryDecodes(kind)) line += "; not decoded by the library";
        out += line + "\n";
    }
    return out;
}

void WriteFigCensusJson(JsonWriter &w, const FigCensus &census, int transmissionMode) {
    const double ms = MillisecondsPerFib(transmissionMode);
    w.BeginObject();
    w.Field("fibs", census.Fibs());
    w.Field("crc_failures", census.CrcFailures());
    w.Key("ms_per_fib");
    w.Decimal(ms);
    w.Key("kinds");
    w.BeginArray();
    for (const auto &[kind, t] : census.Tallies()) {
        w.BeginObject();
        w.Field("fig", FigKindName(kind));
        w.Field("type", kind.type);
        w.Key("extension");
        // A negative extension marks a kind without one, and must not reach the unsigned cast.
        if (kind.extension >= 0)
            w.Number(static_cast<uint64_t>(kind.extension));
        else
            w.Null();
        w.Field("count", t.count);
        w.Field("fibs", t.fibs);
        w.Key("mean_interval_fibs");
        // The four interval keys are written in either case, so a reader finds the same keys in
        // each entry of the array.
        if (t.fibs > 1) w.Decimal(MeanInterval(t)); else w.Null();
        w.Key("longest_interval_fibs");
        if (t.fibs > 1) w.Number(t.longestInterval); else w.Null();
        w.Key("mean_interval_ms");
        if (t.fibs > 1) w.Decimal(MeanInterval(t) * ms); else w.Null();
        w.Key("longest_interval_ms");
        if (t.fibs > 1) w.Decimal(static_cast<double>(t.longestInterval) * ms); else w.Null();
        w.Key("decoded");
        w.Bool(LibraryDecodes(kind));
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}
