/*
 * Reads the settings for playing a recording from environment variables with a common prefix, and
 * words the message for a recording that cannot be opened. Names are checked before any value is
 * read, and the first problem found ends the reading with false and a text. Whether the recording
 * exists is not checked here.
 */
#include "autoplay_settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "demodlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
extern char **environ;
#endif

namespace {

constexpr const char *kPrefix = "DEMODSIM_";
constexpr const char *kRecording = "DEMODSIM_RECORDING";
constexpr const char *kPace = "DEMODSIM_PACE";

// The names of the environment's variables that begin with DEMODSIM_.
std::vector<std::string> DriverVariableNames() {
    std::vector<std::string> names;
    const size_t prefixLen = std::strlen(kPrefix);
    // Keeps the part before the first equals sign: "DEMODSIM_PACE=fast" gives the 13 characters
    // DEMODSIM_PACE.
    auto take = [&](const char *entry) {
        const char *equals = std::strchr(entry, '=');
        if (equals == nullptr || std::strncmp(entry, kPrefix, prefixLen) != 0) return;
        names.emplace_back(entry, static_cast<size_t>(equals - entry));
    };
#if defined(_WIN32)
    char *block = GetEnvironmentStringsA();
    if (block == nullptr) return names;
    // The block is a run of zero-terminated strings closed by an empty one, so each step passes a
    // string and its zero. The names are copies and outlive the block.
    for (const char *entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) take(entry);
    FreeEnvironmentStringsA(block);
#else
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) take(*entry);
#endif
    return names;
}

} // namespace

// The problem text is written only when the answer is false; by then settings has already been
// reset to its defaults.
bool ReadAutoPlaySettings(AutoPlaySettings *settings, std::string *problem) {
    *settings = AutoPlaySettings{};
    settings->pace = DEMODSIM_PACE_FAST;
    // A misspelt name would otherwise be ignored and the application would
    // wait for a recording that never plays.
    for (const std::string &name : DriverVariableNames()) {
        if (name != kRecording && name != kPace) {
            *problem = "unknown setting " + name + " (known: " + kRecording + ", " + kPace + ")";
            return false;
        }
    }
    if (const char *pace = std::getenv(kPace); pace != nullptr) {
        // The match is exact: "Fast" or an empty value is refused, while an unset variable keeps
        // the fast pace.
        if (std::strcmp(pace, "fast") == 0) {
            settings->pace = DEMODSIM_PACE_FAST;
        } else if (std::strcmp(pace, "realtime") == 0) {
            settings->pace = DEMODSIM_PACE_REALTIME;
        } else {
            *problem = std::string(kPace) + "=\"" + pace + "\" is neither fast nor realtime";
            return false;
        }
    }
    if (const char *recording = std::getenv(kRecording); recording != nullptr) settings->recording = recording;
    return true;
}

std::string DescribeAutoPlayOpenFailure(const std::string &path, const char *reason) {
    std::string line = "cannot play " + std::string(kRecording) + "=\"" + path + "\": " + reason;
    std::error_code error;
    if (std::filesystem::path(path).is_relative()) {
        // With the error code this call does not throw; if it fails, the message just lacks the
        // directory.
        const std::filesystem::path here = std::filesystem::current_path(error);
        if (!error) line += " (a relative path, taken from " + here.string() + ")";
    }
    return line;
}
