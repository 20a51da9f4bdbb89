#include "transport/recording.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>

#include "input_codes.h"
#include "framing/eti_frame.h"
#include "framing/input_framer.h"

size_t Recording::FibCount() const {
    return fibs.size() / kFibSize;
}

uint32_t Recording::FibsPerFrameAt(size_t fib, int *mode, size_t *nextChange) const {
    *mode = transmissionMode;
    *nextChange = SIZE_MAX;
    uint32_t perFrame = fibsPerFrame;
    for (const FrameSizeChange &change : changes) {
        if (change.fromFib > fib) {
            *nextChange = static_cast<size_t>(change.fromFib);
            break;
        }
        perFrame = change.fibsPerFrame;
        *mode = change.transmissionMode;
    }
    return perFrame;
}

namespace {

// The framed input becomes the recording.
int Complete(InputFramer &framer, uint64_t size, Recording *recording) {
    FramerOutput &out = recording->framing;
    framer.Finish(&out);
    if (framer.Rejected()) return kInputErrorFormat;
    if (out.fibs.empty()) return out.counts.tailBytes > 0 && out.counts.tailBytes == size ? kInputErrorTruncated
                                                                                             : kInputErrorFormat;
    recording->format = framer.Format();
    recording->changes = out.changes;
    recording->transmissionMode = out.changes.empty() ? 0 : out.changes.front().transmissionMode;
    recording->fibsPerFrame = out.changes.empty() ? out.fibsPerFrame : out.changes.front().fibsPerFrame;
    if (recording->format == kInputFormatFic) {
        recording->changes.clear();
        recording->transmissionMode = 0;
        recording->fibsPerFrame = 3;
    }
    recording->fibs = std::move(out.fibs);
    out.fibs = {};
    return kInputOk;
}

} // namespace

int ParseRecording(const uint8_t *bytes, size_t size, Recording *recording, bool asIsWhenUnrecognised) {
    if (size == 0) return kInputErrorEmpty;
    try {
        Recording parsed;
        InputFramer framer;
        framer.Feed(bytes, size, &parsed.framing);
        const int result = Complete(framer, size, &parsed);
        if (result == kInputErrorFormat && framer.Rejected() && asIsWhenUnrecognised && size % kFibSize == 0) {
            Recording raw;
            raw.format = kInputFormatFic;
            raw.fibs.assign(bytes, bytes + size);
            raw.framing.counts.framesUsed = raw.FibCount();
            raw.framing.counts.fibsUsed = raw.FibCount();
            *recording = std::move(raw);
            return kInputOk;
        }
        *recording = std::move(parsed);
        return result;
    } catch (const std::bad_alloc &) {
        return kInputErrorMemory;
    }
}

int LoadRecordingFile(const char *path, Recording *recording) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return kInputErrorDirectory;

    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return kInputErrorOpen;
    int result = kInputOk;
    try {
        Recording parsed;
        InputFramer framer;
        std::vector<uint8_t> chunk(65536);
        uint64_t size = 0;
        size_t got;
        while (!framer.Rejected() && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
            framer.Feed(chunk.data(), got, &parsed.framing);
            size += got;
        }
        if (std::ferror(file)) result = kInputErrorOpen;
        else if (size == 0) result = kInputErrorEmpty;
        else result = Complete(framer, size, &parsed);
        *recording = std::move(parsed);
    } catch (const std::bad_alloc &) {
        result = kInputErrorMemory;
    }
    std::fclose(file);
    return result;
}
