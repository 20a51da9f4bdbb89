// A whole recording held in memory as the FIBs it carries, whatever the
// file's format was, with the account of what framing it skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framing/input_report.h"

struct Recording {
    int format = 0;             // kInputFormat...
    int transmissionMode = 0;   // of the first frame: 1-4, 0 for a FIC stream
    uint32_t fibsPerFrame = 3;  // FIBs of one 24 ms frame, of the first frame
    std::vector<uint8_t> fibs;  // consecutive 32-byte FIBs
    std::vector<FrameSizeChange> changes; // from the first frame on, when its mode is known
    FramerOutput framing;       // counts and log (its FIBs moved to fibs)

    size_t FibCount() const;
    // The frame size and mode at a FIB, and the FIB where they next change.
    uint32_t FibsPerFrameAt(size_t fib, int *mode, size_t *nextChange) const;
};

// Decides the format from the content and extracts the FIBs. Returns
// kInputOk or a kInputError... code; on failure *recording holds only the
// framing account. asIsWhenUnrecognised: bytes of whole FIBs in which no
// format is found play as they are.
int ParseRecording(const uint8_t *bytes, size_t size, Recording *recording, bool asIsWhenUnrecognised);

// Reads the file and frames it as it is read; a file in which nothing is
// recognised is read no further than the search needs.
int LoadRecordingFile(const char *path, Recording *recording);
