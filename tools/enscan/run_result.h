// How a scan run ended and what the simulated driver counted, shared by
// the run and the reports.
#pragma once

#include <cstdint>
#include <string>

enum class RunOutcome {
    Complete,      // ENSCAN_GetMCI answered 1
    TimedOut,      // ENSCAN_GetMCI answered 3 while the source was still delivering
    InputEnded     // the input ended before the count could be reached
};

// How the driver framed the input (DEMODSIM_GetInputStats).
struct InputCounters {
    uint64_t framesUsed = 0;     // ETI frames or EDI packets; FIBs of a FIC stream
    uint64_t fibsUsed = 0;
    uint64_t damagedSkipped = 0;
    uint64_t bytesSkipped = 0;
    uint64_t resyncs = 0;
    uint64_t tailBytes = 0;
    uint64_t bytesRead = 0;      // of the input so far, whatever became of them
    // What an EDI link lost and repaired (0 for other inputs).
    uint64_t afBadCrc = 0, pftFragments = 0, pftFragmentsLost = 0, pftFragmentsDropped = 0;
    uint64_t packetsRebuilt = 0, packetsLost = 0;
    int state = 0;               // 0 looking, 1 format known, -1 nothing recognisable
    bool ended = false;

    bool AnythingSkipped() const { return damagedSkipped + bytesSkipped + resyncs + tailBytes != 0; }
    bool AnyLinkFigure() const {
        return afBadCrc + pftFragments + pftFragmentsLost + pftFragmentsDropped + packetsRebuilt + packetsLost != 0;
    }
};

// What the radio front end measured, for an IQ recording
// (DEMODSIM_GetRadioStats); present is false for other inputs.
struct RadioFigures {
    bool present = false;
    int mode = 0;
    bool signalFound = false;
    double frequencyOffsetHz = 0, frequencyOffsetPpm = 0, sampleRateOffsetPpm = 0, snrDb = 0;
    double secondsOfSamples = 0;
    uint64_t frames = 0, syncLosses = 0, fibs = 0, fibsCrcGood = 0;
    std::string notes; // what the recording's end or header tolerated
};

struct RunCounters {
    uint64_t fibsDelivered = 0;
    uint64_t goodFibsDelivered = 0; // of them with a good CRC, as the driver checked them
    uint64_t bitErrorsInjected = 0;
    uint64_t fibsInRecording = 0; // 0 for standard input
    int recordingFormat = 0;      // DEMODSIM_FORMAT_...
    int transmissionMode = 0;     // 1-4 for ETI, 0 for a FIC stream
    InputCounters input;
    RadioFigures radio;
};

struct RunResult {
    int getMciResult = 0; // the last answer of ENSCAN_GetMCI
    RunOutcome outcome = RunOutcome::Complete;
    RunCounters counters;
    unsigned countUsed = 0;  // the FIB count of the run
    unsigned timeoutMs = 0;  // the timeout of the run
    uint64_t elapsedMs = 0;
    bool mciComplete = false; // a complete run whose report lists nothing missing
    bool countDelivered = false; // metered: the driver had delivered the whole count when the run ended
};

class FigCensus;

// What the report needs to know about the run besides the MCI.
struct ReportContext {
    std::string recordingName; // the file name without directories, or "-"
    std::string pace;          // "fast" or "realtime"
    RunResult run;
    const FigCensus *census = nullptr; // the run's FIBs as the tool read them; null when it could not
    bool showFigs = false;             // --figs: the census itself in the report
};
