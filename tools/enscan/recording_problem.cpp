/*
 * Builds the one-line messages for an input that gave no usable recording. DescribeOpenFailure
 * prefers the driver's own account and falls back to DescribeRecordingProblem, which standard
 * input without FIBs also uses for two of its three cases. What picks the wording from the error
 * code and, for a path other than "-", from a fresh look at the file.
 */
#include "recording_problem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <demodsim.h>

#include "run_result.h"

namespace {

struct FileFacts {
    bool opened = false;
    int openError = 0;
    uint64_t size = 0;
};

FileFacts Examine(const std::string &path) {
    FileFacts facts;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // Saved at once, since a later library call may overwrite errno.
        facts.openError = errno;
        return facts;
    }
    std::fclose(file);
    facts.opened = true;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A length that cannot be read becomes 0, which the format message in What takes as unknown.
    facts.size = error ? 0 : static_cast<uint64_t>(size);
    return facts;
}

std::string What(const std::string &path, int code, const std::string &driverText, uint64_t bytesRead) {
    bool standardInput = path == "-";
    // Standard input has no file to examine, so its facts keep their defaults and opened stays
    // false.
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
        return "holds not one whole ETI frame, EDI packet or FIB (" + std::to_string(facts.size) + " bytes)";
    case DEMODSIM_E_FORMAT: {
        // Said as searched: the first 4 MB, or all of a shorter input.
        std::string where = "in the first 4 MB";
        // 0 stands for an unknown length and keeps the general wording, while 1000 bytes read from
        // standard input give "in its 1000 bytes".
        const uint64_t size = standardInput ? bytesRead : facts.opened ? facts.size : 0;
        if (size != 0 && size < DEMODSIM_SEARCH_LIMIT)
            where = "in its " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
        return "no ETI-NI frame (frame sync and header CRC), EDI AF packet, pcap capture of EDI or run of FIBs "
               "with good CRCs found " + where;
    }
    default:
        return driverText;
    }
}

} // namespace

std::string DescribeRecordingProblem(const std::string &path, int code, const std::string &driverText,
                                     uint64_t bytesRead) {
    std::string name = path == "-" ? "standard input" : path;
    return "enscan: " + name + ": " + What(path, code, driverText, bytesRead);
}

std::string DescribeOpenFailure(const std::string &source, int code, const std::string &driverText) {
    char problem[512];
    if (DEMODSIM_GetOpenProblem(problem, sizeof problem) == 0) return DescribeRecordingProblem(source, code, driverText);
    const std::string said = problem;
    // rfind from position 0 can match only at the very start, so this is a prefix test; it keeps
    // the source's name from being written twice.
    if (said.rfind(source, 0) == 0) return "enscan: " + said; // "rtlsdr://0 needs ...", "rtlsdr://0: no ..."
    return "enscan: " + source + ": " + said;
}

std::string DescribeStandardInputWithoutFibs(const InputCounters &input) {
    // A negative state is tested before the tail, so unrecognised input is reported as such even
    // when bytes were left over.
    if (input.state < 0)
        return DescribeRecordingProblem("-", DEMODSIM_E_FORMAT, DEMODSIM_ErrorText(DEMODSIM_E_FORMAT), input.bytesRead);
    if (input.tailBytes > 0)
        return DescribeRecordingProblem("-", DEMODSIM_E_TRUNCATED, DEMODSIM_ErrorText(DEMODSIM_E_TRUNCATED));
    return "enscan: standard input: the recording is empty";
}
