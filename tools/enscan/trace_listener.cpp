/*
 * On Windows, receives the text this process gives to OutputDebugStringA and passes it to a sink;
 * elsewhere Start just answers true and Stop does nothing. Start claims the named events and the
 * shared buffer, then runs Listen on a thread of its own, which takes one text per turn. Stop ends
 * that thread with a marker sent along the same path, or with a flag when a debugger is attached,
 * and joins it before the State is destroyed.
 */
#include "trace_listener.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr DWORD kBufferSize = 4096; // the protocol's: a process id, then the text
// Sent by Stop through the protocol itself: the writers are served in
// order, so every line written before it has been passed on.
constexpr char kStopMarker[] = "\x01enscan trace listener stop\x01";

} // namespace

struct TraceListener::State {
    HANDLE bufferReady = nullptr;
    HANDLE dataReady = nullptr;
    HANDLE mapping = nullptr;
    const char *view = nullptr;
    std::atomic<bool> stopping{false};
    std::thread thread;
    Sink sink;

    // Also releases what a Start that failed halfway had opened. The thread must have ended by
    // now, since Listen uses the view and both events.
    ~State() {
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
        if (dataReady) CloseHandle(dataReady);
        if (bufferReady) CloseHandle(bufferReady);
    }

    void Listen() {
        const DWORD self = GetCurrentProcessId();
        for (;;) {
            // Frees the buffer for the next writer. Each turn begins here, even after a text from
            // another process, or the writers would find the buffer still taken.
            SetEvent(bufferReady);
            WaitForSingleObject(dataReady, INFINITE);
            if (stopping.load()) return;
            DWORD pid;
            std::memcpy(&pid, view, sizeof pid);
            if (pid != self) continue;
            const char *text = view + sizeof pid;
            // At most 4096 - 4 = 4092 bytes, so a text without a terminating null is not read past
            // the view.
            std::string line(text, strnlen(text, kBufferSize - sizeof pid));
            if (line == kStopMarker) return;
            sink(line);
        }
    }
};

TraceListener::TraceListener() = default;
TraceListener::~TraceListener() { Stop(); }

bool TraceListener::Start(Sink sink) {
    Stop();
    auto state = std::make_unique<State>();
    state->sink = std::move(sink);
    state->bufferReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    // Must directly follow the CreateEventA above: the next call replaces the last error.
    bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
    state->dataReady = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    state->mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, "DBWIN_BUFFER");
    if (taken || !state->bufferReady || !state->dataReady || !state->mapping) return false;
    state->view = static_cast<const char *>(MapViewOfFile(state->mapping, FILE_MAP_READ, 0, 0, kBufferSize));
    if (!state->view) return false;
    // The State stays where it is on the heap when state_ takes it over, so the thread's pointer
    // remains good.
    State *raw = state.get();
    state->thread = std::thread([raw] { raw->Listen(); });
    state_ = std::move(state);
    return true;
}

void TraceListener::Stop() {
    if (!state_) return;
    if (IsDebuggerPresent()) {
        // A debugger takes the text instead: the marker would never arrive.
        state_->stopping.store(true);
        // The flag is already set when this wakes Listen, which then returns without reading the
        // buffer.
        SetEvent(state_->dataReady);
    } else {
        OutputDebugStringA(kStopMarker);
    }
    if (state_->thread.joinable()) state_->thread.join();
    state_.reset();
}

#else

struct TraceListener::State {};

TraceListener::TraceListener() = default;
TraceListener::~TraceListener() = default;
bool TraceListener::Start(Sink) { return true; }
void TraceListener::Stop() {}

#endif
