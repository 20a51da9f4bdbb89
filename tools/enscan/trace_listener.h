// Brings the library's debug trace to the tool. Natively the library
// writes it to standard error itself, so there is nothing to do. On
// Windows it goes to OutputDebugStringA, which hands the text to a
// listener of the DBWIN_BUFFER protocol when no debugger is attached; the
// tool is that listener for its own process.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TraceListener {
public:
    using Sink = std::function<void(const std::string &text)>;

    TraceListener();
    ~TraceListener();
    TraceListener(const TraceListener &) = delete;
    TraceListener &operator=(const TraceListener &) = delete;

    // False when the trace cannot be received (another listener holds the
    // protocol's objects); natively always true.
    bool Start(Sink sink);
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};
