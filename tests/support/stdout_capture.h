// Collects what the process writes to its standard output (or standard
// error) while an instance lives: the descriptor is pointed at a temporary
// file and restored by Text() or the destructor.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define ES_DUP _dup
#define ES_DUP2 _dup2
#define ES_CLOSE _close
#define ES_FILENO _fileno
#define ES_GETPID _getpid
#else
#include <unistd.h>
#define ES_DUP dup
#define ES_DUP2 dup2
#define ES_CLOSE close
#define ES_FILENO fileno
#define ES_GETPID getpid
#endif

class StdoutCapture {
public:
    explicit StdoutCapture(std::FILE *stream = stdout) : stream_(stream) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("enscan_stdout_" + std::to_string(ES_GETPID()) + "_" + std::to_string(++counter));
        std::fflush(stream_);
        file_ = std::fopen(path_.string().c_str(), "wb+"); // binary: no newline translation
        if (!file_) return;
        saved_ = ES_DUP(ES_FILENO(stream_));
        ES_DUP2(ES_FILENO(file_), ES_FILENO(stream_));
    }
    ~StdoutCapture() { Text(); }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // What has been written so far; the capture goes on.
    std::string SoFar() {
        if (!file_) return text_;
        std::fflush(stream_);
        std::FILE *reader = std::fopen(path_.string().c_str(), "rb");
        if (!reader) return "";
        std::string text = ReadAll(reader);
        std::fclose(reader);
        return text;
    }

    // Ends the capture (once) and answers everything written during it.
    std::string Text() {
        if (file_) {
            std::fflush(stream_);
            ES_DUP2(saved_, ES_FILENO(stream_));
            ES_CLOSE(saved_);
            std::fseek(file_, 0, SEEK_SET);
            text_ = ReadAll(file_);
            std::fclose(file_);
            file_ = nullptr;
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
        return text_;
    }

private:
    static std::string ReadAll(std::FILE *file) {
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        return text;
    }

    std::FILE *stream_;
    std::filesystem::path path_;
    std::FILE *file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

#undef ES_DUP
#undef ES_DUP2
#undef ES_CLOSE
#undef ES_FILENO
#undef ES_GETPID
