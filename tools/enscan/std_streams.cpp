#include "std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "safe_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define ES_DUP _dup
#define ES_DUP2 _dup2
#define ES_CLOSE _close
#define ES_ISATTY _isatty
#define ES_WRITE(fd, data, size) _write(fd, data, static_cast<unsigned>(size))
#define ES_READ(fd, data, size) _read(fd, data, static_cast<unsigned>(size))
namespace {
int OpenNullDevice() { return _open("NUL", _O_WRONLY); }
bool OpenPipe(int ends[2]) { return _pipe(ends, 65536, _O_BINARY) == 0; }
} // namespace
#else
#include <fcntl.h>
#include <unistd.h>
#define ES_DUP dup
#define ES_DUP2 dup2
#define ES_CLOSE close
#define ES_ISATTY isatty
#define ES_WRITE(fd, data, size) write(fd, data, size)
#define ES_READ(fd, data, size) read(fd, data, size)
namespace {
int OpenNullDevice() { return open("/dev/null", O_WRONLY); }
bool OpenPipe(int ends[2]) { return pipe(ends) == 0; }
} // namespace
#endif

namespace {

constexpr int kOut = 1;
constexpr int kErr = 2;

// Lines of the library's forwarded output longer than this go out in parts.
constexpr size_t kLongestForwardedLine = 65536;

// 0 when all was written, else the errno of the failure.
int WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        auto n = ES_WRITE(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

StdStreams::StdStreams() = default;

StdStreams::~StdStreams() {
    if (diverted_) Restore();
}

void StdStreams::DivertLibraryOutput(bool trace) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ES_DUP(kOut);
    savedErr_ = ES_DUP(kErr);
    int ends[2] = {-1, -1};
    int target = trace && OpenPipe(ends) ? ends[1] : OpenNullDevice();
    if (target >= 0) {
        ES_DUP2(target, kOut);
        ES_DUP2(target, kErr);
        ES_CLOSE(target);
    }
    if (ends[0] >= 0) {
        pipeRead_ = ends[0];
        forwarder_ = std::thread([this] { ForwardLibraryLines(pipeRead_); });
    }
    diverted_ = true;
}

void StdStreams::ForwardLibraryLines(int readEnd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        auto n = ES_READ(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // Whole lines only, so that a character split between two reads
        // is not taken for bytes that are not UTF-8.
        size_t end = pending.rfind('\n');
        if (end == std::string::npos && pending.size() < kLongestForwardedLine) continue;
        end = end == std::string::npos ? pending.size() : end + 1;
        WriteAll(savedErr_, TerminalSafe(std::string_view(pending).substr(0, end)));
        pending.erase(0, end);
    }
    if (!pending.empty()) WriteAll(savedErr_, TerminalSafe(pending));
}

void StdStreams::Restore() {
    if (!diverted_) return;
    // The library's buffered label lines go where the run sent them.
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOut_ >= 0) ES_DUP2(savedOut_, kOut);
    if (savedErr_ >= 0) ES_DUP2(savedErr_, kErr);
    // The pipe's last write end is gone: the forwarder reads to its end.
    if (forwarder_.joinable()) forwarder_.join();
    if (pipeRead_ >= 0) ES_CLOSE(pipeRead_);
    pipeRead_ = -1;
    if (savedOut_ >= 0) ES_CLOSE(savedOut_);
    if (savedErr_ >= 0) ES_CLOSE(savedErr_);
    savedOut_ = savedErr_ = -1;
    diverted_ = false;
}

void StdStreams::WriteError(const std::string &text) {
    std::fflush(stderr);
    // Nowhere to report a failing standard error.
    WriteAll(diverted_ && savedErr_ >= 0 ? savedErr_ : kErr, TerminalSafe(text));
}

void StdStreams::RedrawErrorLine(const std::string &text) {
    std::fflush(stderr);
    WriteAll(diverted_ && savedErr_ >= 0 ? savedErr_ : kErr, "\r" + TerminalSafe(text));
}

void StdStreams::WriteOutput(const std::string &text) {
    std::fflush(stdout);
    if (!outputFailure_.empty()) return; // said once; the rest would fail too
    if (int error = WriteAll(diverted_ && savedOut_ >= 0 ? savedOut_ : kOut, TerminalSafe(text)); error != 0)
        outputFailure_ = std::string("enscan: standard output cannot be written: ") + std::strerror(error) + "\n";
}

bool StdStreams::ErrorIsTerminal() const { return ES_ISATTY(diverted_ && savedErr_ >= 0 ? savedErr_ : kErr) != 0; }

#if defined(_WIN32)
namespace {

// The console keeps its code page after the tool has ended: put it back.
struct ConsoleCodePage {
    UINT previous = GetConsoleOutputCP();
    ConsoleCodePage() { SetConsoleOutputCP(CP_UTF8); }
    ~ConsoleCodePage() {
        if (previous != 0) SetConsoleOutputCP(previous);
    }
};

} // namespace
#endif

void PrepareStandardStreams(bool unbufferedOutput) {
#if defined(_WIN32)
    _setmode(kOut, _O_BINARY);
    _setmode(kErr, _O_BINARY);
    DWORD mode;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        static ConsoleCodePage utf8Console; // restored when the tool exits
    }
#endif
    // With the trace on, the library's label lines should meet the trace
    // lines in the order they were written.
    if (unbufferedOutput) std::setvbuf(stdout, nullptr, _IONBF, 0);
}
