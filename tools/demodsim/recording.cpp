/*
 * Loads a recording into memory and reduces it to its FIBs. LoadRecordingFile reads the bytes and
 * ParseRecording looks for an ETI sync at the start: with one, the FIC of each frame is copied
 * out; without one, the whole input is taken as FIBs. Both parsers fill a local Recording and move
 * it out only on success.
 */
#include "recording.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "demodsim.h"
#include "eti_frame.h"

size_t Recording::FibCount() const {
    return fibs.size() / kFibSize;
}

namespace {

int ParseEti(const uint8_t *bytes, size_t size, Recording *out) {
    Recording parsed;
    parsed.format = DEMODSIM_FORMAT_ETI;
    const size_t frames = size / kEtiFrameSize;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t *frame = bytes + i * kEtiFrameSize;
        EtiFrameHeader header;
        // One frame without a good header or a FIC rejects the whole recording.
        if (!ReadEtiFrameHeader(frame, &header) || !header.ficPresent) return DEMODSIM_E_FORMAT;
        if (i == 0) {
            parsed.transmissionMode = header.transmissionMode;
            // Taken from the first frame: a FIC of 96 bytes gives 3.
            parsed.fibsPerFrame = static_cast<uint32_t>(header.ficSize / kFibSize);
            parsed.fibs.reserve(frames * header.ficSize);
        } else if (header.transmissionMode != parsed.transmissionMode) {
            // A change of mode would change the frame's FIB count mid-play.
            return DEMODSIM_E_FORMAT;
        }
        parsed.fibs.insert(parsed.fibs.end(), frame + header.ficOffset,
                           frame + header.ficOffset + header.ficSize);
    }
    // Checked after the whole frames, so a bad frame is reported before a cut end. Input shorter
    // than one frame also ends here.
    if (size % kEtiFrameSize != 0) return DEMODSIM_E_TRUNCATED;
    *out = std::move(parsed);
    return DEMODSIM_OK;
}

int ParseFicStream(const uint8_t *bytes, size_t size, Recording *out) {
    // 100 bytes leave 4 over and fail; 96 give 3 FIBs. CRCs are not checked.
    if (size % kFibSize != 0) return DEMODSIM_E_TRUNCATED;
    Recording parsed;
    parsed.format = DEMODSIM_FORMAT_FIC;
    parsed.fibs.assign(bytes, bytes + size);
    *out = std::move(parsed);
    return DEMODSIM_OK;
}

} // namespace

int ParseRecording(const uint8_t *bytes, size_t size, Recording *recording) {
    if (size == 0) return DEMODSIM_E_EMPTY;
    try {
        // The size test keeps the sync check within the input.
        if (size >= kEtiSyncBytes && HasEtiFrameSync(bytes)) return ParseEti(bytes, size, recording);
        return ParseFicStream(bytes, size, recording);
    } catch (const std::bad_alloc &) {
        return DEMODSIM_E_MEMORY;
    }
}

int LoadRecordingFile(const char *path, Recording *recording) {
    std::error_code error;
    // Given an error code, status does not throw for a missing path; fopen then reports it.
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return DEMODSIM_E_DIRECTORY;

    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return DEMODSIM_E_OPEN;
    int result = DEMODSIM_OK;
    std::vector<uint8_t> bytes;
    try {
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        // fread returns 0 both at the end and on an error; only ferror tells them apart.
        if (std::ferror(file)) result = DEMODSIM_E_OPEN;
    } catch (const std::bad_alloc &) {
        // Caught here so that the file is still closed below.
        result = DEMODSIM_E_MEMORY;
    }
    std::fclose(file);
    if (result != DEMODSIM_OK) return result;
    return ParseRecording(bytes.data(), bytes.size(), recording);
}
