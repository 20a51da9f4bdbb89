// A whole recording held in memory as the FIBs it carries, whatever the
// file's format was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Recording {
    int format = 0;             // DEMODSIM_FORMAT_...
    int transmissionMode = 0;   // 1-4 for ETI, 0 for a FIC stream
    uint32_t fibsPerFrame = 3;  // FIBs of one 24 ms frame
    std::vector<uint8_t> fibs;  // consecutive 32-byte FIBs

    size_t FibCount() const;
};

// Decides the format from the content and extracts the FIBs. Returns
// DEMODSIM_OK or a DEMODSIM_E... code; on failure *recording is unchanged.
int ParseRecording(const uint8_t *bytes, size_t size, Recording *recording);

// Reads the whole file and parses it.
int LoadRecordingFile(const char *path, Recording *recording);
