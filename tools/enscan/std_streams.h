// Keeps the library's output out of the report, and is the one way out of
// the tool: everything it writes (the report, its messages, the library's
// trace it forwards) is made safe for a terminal here (TerminalSafe), and
// a failed write to standard output is remembered. The library writes its
// debug trace to standard error and its label lines to standard output;
// while a run lasts, both descriptors point elsewhere (the null device, or
// with the trace a pipe whose lines are forwarded to standard error), and
// the tool keeps copies of the original ones for its own messages and the
// report.
#pragma once

#include <string>
#include <thread>

class StdStreams {
public:
    StdStreams();
    ~StdStreams(); // restores the descriptors if a run is still diverted

    StdStreams(const StdStreams &) = delete;
    StdStreams &operator=(const StdStreams &) = delete;

    // Points standard output and standard error to the null device, or with
    // trace to a pipe whose lines go to standard error made safe.
    void DivertLibraryOutput(bool trace);
    // Flushes what the library printed and puts both descriptors back.
    void Restore();

    // The tool's own messages and the report, to the original descriptors.
    void WriteError(const std::string &text);
    void WriteOutput(const std::string &text);
    // The one carriage return the tool writes itself: text over the line
    // standard error's cursor is on (the progress line).
    void RedrawErrorLine(const std::string &text);
    bool ErrorIsTerminal() const;

    // A write to standard output failed (a full disk, a closed pipe): the
    // one line that says so, empty while none did.
    std::string OutputFailure() const { return outputFailure_; }

private:
    void ForwardLibraryLines(int readEnd);

    int savedOut_ = -1;
    int savedErr_ = -1;
    bool diverted_ = false;
    int pipeRead_ = -1;
    std::thread forwarder_;
    std::string outputFailure_;
};

// Once at start-up: binary standard output on Windows (the report's line
// breaks stay "\n", as the shared golden files expect) and a UTF-8 console.
void PrepareStandardStreams(bool unbufferedOutput);
