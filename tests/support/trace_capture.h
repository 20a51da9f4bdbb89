// Collects the library's debug trace through the platform's capture hook.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

// Holds the platform's debug capture hook for as long as the object lives and gathers the text it
// delivers. The constructor registers Collect with this object as its context and turns the echo
// off; the destructor clears the hook and turns the echo on, whatever was set before. Collect and
// the readers share mutex_, and readers get copies.
class TraceCapture {
public:
    TraceCapture() {
        PlatformSetDebugCapture(&TraceCapture::Collect, this);
        PlatformSetDebugEcho(false);
    }
    ~TraceCapture() {
        PlatformSetDebugCapture(nullptr, nullptr);
        PlatformSetDebugEcho(true);
    }
    // The hook keeps this object's address, so a copy would never be registered itself.
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    std::string Text() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string all;
        for (const auto &l : lines_) all += l;
        return all;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.clear();
    }

private:
    static void Collect(const char *text, void *self) {
        auto *capture = static_cast<TraceCapture *>(self);
        std::lock_guard<std::mutex> guard(capture->mutex_);
        capture->lines_.emplace_back(text);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};
