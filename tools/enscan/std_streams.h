// Keeps the library's output out of the report. The library writes its
// debug trace to standard error and its label lines to standard output;
// while a run lasts, both descriptors point elsewhere, and the tool keeps
// copies of the original ones for its own messages and the report.
#pragma once

#include <string>

class StdStreams {
public:
    StdStreams();
    ~StdStreams(); // restores the descriptors if a run is still diverted

    StdStreams(const StdStreams &) = delete;
    StdStreams &operator=(const StdStreams &) = delete;

    // Points standard output to the null device, or with trace to standard
    // error; standard error to the null device unless trace.
    void DivertLibraryOutput(bool trace);
    // Flushes what the library printed and puts both descriptors back.
    void Restore();

    // The tool's own messages and the report, to the original descriptors.
    void WriteError(const std::string &text);
    void WriteOutput(const std::string &text);
    bool ErrorIsTerminal() const;

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
    bool diverted_ = false;
};

// Once at start-up: binary standard output on Windows (the report's line
// breaks stay "\n", as the shared golden files expect) and a UTF-8 console.
void PrepareStandardStreams(bool unbufferedOutput);
