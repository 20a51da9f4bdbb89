#include "input_summary.h"

#include <demodsim.h>
#include <member_list.h>

#include <cstdio>

namespace {

std::string Count(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

InputCounters ReadInputCounters() {
    InputCounters counters;
    DemodSimInputStats input{};
    if (DEMODSIM_GetInputStats(&input) != DEMODSIM_OK) return counters;
    COPY_MEMBERS(counters, input, framesUsed, fibsUsed, damagedSkipped, bytesSkipped, resyncs, tailBytes, bytesRead,
                 afBadCrc, pftFragments, pftFragmentsLost, pftFragmentsDropped, packetsRebuilt, packetsLost, state, ended);
    return counters;
}

RadioFigures ReadRadioFigures() {
    RadioFigures radio;
    DemodRadioStats stats{};
    if (DEMODSIM_GetRadioStats(&stats) != DEMODSIM_OK) return radio;
    radio.present = true;
    COPY_MEMBERS(radio, stats, mode, signalFound, frequencyOffsetHz, frequencyOffsetPpm, sampleRateOffsetPpm, snrDb,
                 secondsOfSamples, frames, syncLosses, fibs, fibsCrcGood, notes);
    return radio;
}

std::string RadioTableLines(const RadioFigures &radio) {
    if (!radio.present) return {};
    static const char *const kModes[] = {"?", "I", "II", "III", "IV"};
    char line[320];
    const char *mode = radio.mode >= 1 && radio.mode <= 4 ? kModes[radio.mode] : kModes[0];
    std::snprintf(line, sizeof line,
                  "\nSignal: mode %s, frequency offset %+.0f Hz, sample-rate offset %+.1f ppm, SNR %.1f dB\n"
                  "Frames: %llu decoded from %.1f s of samples, %llu sync losses; %llu FIBs, %llu CRC-good\n",
                  mode, radio.frequencyOffsetHz, radio.sampleRateOffsetPpm, radio.snrDb,
                  static_cast<unsigned long long>(radio.frames), radio.secondsOfSamples,
                  static_cast<unsigned long long>(radio.syncLosses), static_cast<unsigned long long>(radio.fibs),
                  static_cast<unsigned long long>(radio.fibsCrcGood));
    std::string text = line;
    if (radio.frequencyOffsetPpm != 0) {
        std::snprintf(line, sizeof line, " (%+.2f ppm of the tuned frequency)", radio.frequencyOffsetPpm);
        text.insert(text.find(" Hz,") + 3, line);
    }
    return text;
}

const char *InputFormatTitle(int format) {
    switch (format) {
    case DEMODSIM_FORMAT_ETI: return "ETI-NI";
    case DEMODSIM_FORMAT_FIC: return "FIC";
    case DEMODSIM_FORMAT_EDI: return "EDI AF";
    case DEMODSIM_FORMAT_PCAP: return "pcap (EDI over UDP)";
    case DEMODSIM_FORMAT_IQ: return "IQ samples";
    default: return "unknown";
    }
}

const char *InputUnitName(int format) {
    switch (format) {
    case DEMODSIM_FORMAT_ETI: return "ETI frames";
    case DEMODSIM_FORMAT_FIC: return "FIBs";
    case DEMODSIM_FORMAT_IQ: return "transmission frames";
    default: return "AF packets";
    }
}

// The EDI link's line: what was lost and what Reed-Solomon repaired.
static std::string LinkLine(const InputCounters &in) {
    if (!in.AnyLinkFigure()) return {};
    std::string line = "Link: ";
    if (in.pftFragments != 0)
        line += Count(in.pftFragments, "PF fragment", "PF fragments") + " received, " +
                std::to_string(in.pftFragmentsLost) + " lost, " + std::to_string(in.pftFragmentsDropped) +
                " dropped; " + Count(in.packetsRebuilt, "AF packet", "AF packets") + " rebuilt by Reed-Solomon, " +
                std::to_string(in.packetsLost) + " lost; ";
    return line + Count(in.afBadCrc, "AF packet", "AF packets") + " with a bad CRC\n";
}

std::string InputTableLines(const RunCounters &counters) {
    const InputCounters &in = counters.input;
    if (!in.AnythingSkipped()) return in.AnyLinkFigure() ? "\n" + LinkLine(in) : std::string();
    std::string lines = "\nInput: " + std::string(InputFormatTitle(counters.recordingFormat)) + ", " +
                        std::to_string(in.framesUsed) + " " + InputUnitName(counters.recordingFormat) + " used";
    if (counters.recordingFormat != DEMODSIM_FORMAT_FIC) lines += " (" + Count(in.fibsUsed, "FIB", "FIBs") + ")";
    lines += "\n";
    const bool fibs = counters.recordingFormat == DEMODSIM_FORMAT_FIC;
    lines += "Skipped: " + Count(in.damagedSkipped, fibs ? "damaged FIB" : "damaged frame",
                                 fibs ? "damaged FIBs" : "damaged frames") + ", " +
             Count(in.bytesSkipped, "byte", "bytes") + " in all, " +
             Count(in.resyncs, "resynchronisation", "resynchronisations");
    if (in.tailBytes != 0) lines += "; " + Count(in.tailBytes, "byte", "bytes") + " of an incomplete end left out";
    return lines + "\n" + LinkLine(in);
}

// Depends on tailBytes alone, not on AnythingSkipped(). A cut pcap file ends in a partial "capture
// record", so its unit here differs from the AF packets of InputUnitName().
std::string TailLine(const std::string &name, const RunCounters &counters) {
    const uint64_t tail = counters.input.tailBytes;
    if (tail == 0) return {};
    std::string unit = counters.recordingFormat == DEMODSIM_FORMAT_ETI ? "ETI frame"
                       : counters.recordingFormat == DEMODSIM_FORMAT_FIC ? "FIB"
                       : counters.recordingFormat == DEMODSIM_FORMAT_PCAP ? "capture record"
                                                                          : "AF packet";
    return "enscan: " + name + ": the last " + Count(tail, "byte", "bytes") + " (an incomplete " + unit +
           ") were left out\n";
}
