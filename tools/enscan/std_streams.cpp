#include "std_streams.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define ES_DUP _dup
#define ES_DUP2 _dup2
#define ES_CLOSE _close
#define ES_ISATTY _isatty
#define ES_WRITE(fd, data, size) _write(fd, data, static_cast<unsigned>(size))
namespace {
int OpenNullDevice() { return _open("NUL", _O_WRONLY); }
} // namespace
#else
#include <fcntl.h>
#include <unistd.h>
#define ES_DUP dup
#define ES_DUP2 dup2
#define ES_CLOSE close
#define ES_ISATTY isatty
#define ES_WRITE(fd, data, size) write(fd, data, size)
namespace {
int OpenNullDevice() { return open("/dev/null", O_WRONLY); }
} // namespace
#endif

namespace {

constexpr int kOut = 1;
constexpr int kErr = 2;

void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        auto n = ES_WRITE(fd, text.data() + done, text.size() - done);
        if (n <= 0) return; // nowhere to report a failing standard stream
        done += static_cast<size_t>(n);
    }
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
    int null = OpenNullDevice();
    if (trace) {
        ES_DUP2(kErr, kOut);
    } else if (null >= 0) {
        ES_DUP2(null, kOut);
        ES_DUP2(null, kErr);
    }
    if (null >= 0) ES_CLOSE(null);
    diverted_ = true;
}

void StdStreams::Restore() {
    if (!diverted_) return;
    // The library's buffered label lines go where the run sent them.
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOut_ >= 0) {
        ES_DUP2(savedOut_, kOut);
        ES_CLOSE(savedOut_);
    }
    if (savedErr_ >= 0) {
        ES_DUP2(savedErr_, kErr);
        ES_CLOSE(savedErr_);
    }
    savedOut_ = savedErr_ = -1;
    diverted_ = false;
}

void StdStreams::WriteError(const std::string &text) {
    std::fflush(stderr);
    WriteAll(diverted_ && savedErr_ >= 0 ? savedErr_ : kErr, text);
}

void StdStreams::WriteOutput(const std::string &text) {
    std::fflush(stdout);
    WriteAll(diverted_ && savedOut_ >= 0 ? savedOut_ : kOut, text);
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
