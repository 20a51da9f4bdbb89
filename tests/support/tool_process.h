// Running a built program (the enscan executable) as a user runs it from a
// shell, for the tests of the tool: a scratch directory of the test
// process, the command line (quoted for cmd.exe in the Windows build),
// standard input from a file or the null device, standard output and
// standard error caught in files and read back, the exit status; and, on
// POSIX, standard error on a terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tool_process {

inline int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

// The path in the platform's form (backslashes on Windows).
inline std::string Native(const std::filesystem::path &path) { return std::filesystem::path(path).make_preferred().string(); }

// The path in the platform's form, in double quotes, for a command line.
inline std::string Quote(const std::filesystem::path &path) { return "\"" + Native(path) + "\""; }

inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline void WriteFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One directory for the scratch files of this test process (made at the
// first call); whoever wants it gone at the end removes it.
inline std::filesystem::path ScratchDir() {
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("enscan-tool-test-" + std::to_string(ProcessId()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The enscan executable of this build.
inline std::string EnscanExe() {
#if defined(_WIN32)
    return Native(std::string(ENSCAN_TEST_BIN_DIR) + "/enscan.exe");
#else
    return std::string(ENSCAN_TEST_BIN_DIR) + "/enscan";
#endif
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program at exe with the given arguments (already quoted where
// needed), standard input from stdinFile or the null device, and waits for
// it. Safe to call from several threads at once.
inline ToolRun RunProgram(const std::string &exe, const std::string &args, const std::string &stdinFile = "") {
    static std::atomic<int> serial{0};
    const int n = serial++;
    const std::filesystem::path out = ScratchDir() / ("out" + std::to_string(n));
    const std::filesystem::path err = ScratchDir() / ("err" + std::to_string(n));
#if defined(_WIN32)
    const std::string input = stdinFile.empty() ? "NUL" : "\"" + Native(stdinFile) + "\"";
#else
    const std::string input = stdinFile.empty() ? "/dev/null" : "\"" + stdinFile + "\"";
#endif
    std::string command = "\"" + exe + "\" " + args + " <" + input + " >\"" + Native(out) + "\" 2>\"" + Native(err) + "\"";
#if defined(_WIN32)
    // cmd.exe drops the first and the last quote of a command line.
    command = "\"" + command + "\"";
#endif
    const int status = std::system(command.c_str());
    ToolRun run;
#if defined(_WIN32)
    run.exitCode = status;
#else
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    std::filesystem::remove(err, ignored);
    return run;
}

// Runs enscan as RunProgram does.
inline ToolRun RunEnscan(const std::string &args, const std::string &stdinFile = "") {
    return RunProgram(EnscanExe(), args, stdinFile);
}

#if !defined(_WIN32)
// Runs enscan with its standard error on a terminal (a pseudo-terminal,
// standard input too) and its standard output to a file: run.err is what
// the terminal showed. Each argument is one word (no shell is involved).
inline ToolRun RunEnscanWithErrorOnATerminal(std::vector<std::string> args) {
    static std::atomic<int> serial{0};
    const std::filesystem::path out = ScratchDir() / ("terminal-out" + std::to_string(serial++));
    std::string exe = EnscanExe();
    std::vector<char *> argv{exe.data()};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int terminal = -1;
    std::fflush(nullptr); // nothing of this process's buffers reaches the child's descriptors
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
        close(file);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ToolRun run;
    if (child < 0) return run;
    char buffer[4096];
    // The reads end (with EIO) once the program has gone.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<size_t>(n));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return run;
}
#endif

} // namespace tool_process
