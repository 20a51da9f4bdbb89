#include "recording_problem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <demodsim.h>

namespace {

constexpr uint64_t kFibSize = 32;
constexpr uint64_t kEtiFrameSize = 6144;

struct FileFacts {
    bool opened = false;
    int openError = 0;
    uint64_t size = 0;
    bool etiSync = false; // the first bytes carry an ETI-NI frame sync word
};

FileFacts Examine(const std::string &path) {
    FileFacts facts;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        facts.openError = errno;
        return facts;
    }
    facts.opened = true;
    unsigned char head[4] = {};
    size_t got = std::fread(head, 1, sizeof head, file);
    // FSYNC of an ETI(NI) frame, alternating between even and odd frames.
    facts.etiSync = got == 4 && ((head[1] == 0x07 && head[2] == 0x3A && head[3] == 0xB6) ||
                                 (head[1] == 0xF8 && head[2] == 0xC5 && head[3] == 0x49));
    facts.size = got;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) facts.size += n;
    std::fclose(file);
    return facts;
}

std::string What(const std::string &path, int code, const std::string &driverText) {
    bool standardInput = path == "-";
    FileFacts facts = standardInput ? FileFacts{} : Examine(path);
    switch (code) {
    case DEMODSIM_E_DIRECTORY:
        return "is a directory, not a recording";
    case DEMODSIM_E_OPEN:
        if (!standardInput && !facts.opened) return std::string("cannot be opened: ") + std::strerror(facts.openError);
        return "cannot be read";
    case DEMODSIM_E_EMPTY:
        return "the recording is empty";
    case DEMODSIM_E_TRUNCATED:
        if (standardInput || !facts.opened) return driverText;
        if (facts.etiSync)
            return "length " + std::to_string(facts.size) + " bytes is not a multiple of the " +
                   std::to_string(kEtiFrameSize) + "-byte ETI-NI frame (the last frame is incomplete)";
        return "length is not a multiple of " + std::to_string(kFibSize) + " bytes (" + std::to_string(facts.size) +
               " bytes: the last FIB is incomplete)";
    case DEMODSIM_E_FORMAT:
        if (facts.etiSync) return "starts like an ETI-NI recording, but a frame carries no FIC or changes the transmission mode";
        return driverText;
    default:
        return driverText;
    }
}

} // namespace

std::string DescribeRecordingProblem(const std::string &path, int code, const std::string &driverText) {
    std::string name = path == "-" ? "standard input" : path;
    return "enscan: " + name + ": " + What(path, code, driverText);
}
