// Builds recordings as they come in practice from the clean corpus ones:
// an ETI-NI stream of any length around the FIC of a FIC recording, and
// the damage a capture picks up (bytes before the first frame, broken
// frames, a cut tail, stray bytes, a slip). Shared by the driver's framer
// tests and the tool's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/driver_support.h"

namespace damaged_input {

using driver_test::Bytes;

constexpr size_t kFrame = 6144;
constexpr size_t kFib = 32;

// Deterministic bytes without an ETI sync word, an AF header or a FIB
// with a good CRC at any offset (checked by the tests that use them).
inline Bytes Garbage(size_t size, uint32_t seed = 12345) {
    Bytes bytes(size);
    uint32_t state = seed;
    for (auto &b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The header CRC of the ETI frame at frame[0..): over FC, the stream
// characterisations and MNSC.
inline void SetEtiHeaderCrc(uint8_t *frame) {
    const size_t streams = frame[5] & 0x7F;
    const size_t crcAt = 8 + 4 * streams + 2;
    const uint16_t crc = driver_test::Crc(frame + 4, crcAt - 4);
    frame[crcAt] = static_cast<uint8_t>(crc >> 8);
    frame[crcAt + 1] = static_cast<uint8_t>(crc);
}

// ETI-NI frames carrying fic (3 FIBs a frame), every frame made from the
// template (the first frame of basic.eti: its header and sub-channels),
// with FCT counting and FSYNC alternating.
inline Bytes EtiAround(const Bytes &fic, const Bytes &templateFrame) {
    const size_t frames = fic.size() / (3 * kFib);
    const size_t streams = templateFrame[5] & 0x7F;
    const size_t ficOffset = 8 + 4 * streams + 4;
    Bytes eti(frames * kFrame);
    for (size_t f = 0; f < frames; ++f) {
        uint8_t *frame = eti.data() + f * kFrame;
        std::copy(templateFrame.begin(), templateFrame.begin() + kFrame, frame);
        const uint32_t sync = f % 2 == 0 ? 0x073AB6 : 0xF8C549;
        frame[1] = static_cast<uint8_t>(sync >> 16);
        frame[2] = static_cast<uint8_t>(sync >> 8);
        frame[3] = static_cast<uint8_t>(sync);
        frame[4] = static_cast<uint8_t>(f % 250);
        std::copy(fic.begin() + static_cast<ptrdiff_t>(f * 3 * kFib),
                  fic.begin() + static_cast<ptrdiff_t>((f + 1) * 3 * kFib), frame + ficOffset);
        SetEtiHeaderCrc(frame);
    }
    return eti;
}

inline Bytes Prefix(const Bytes &bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size)); }

inline Bytes Cat(const Bytes &a, const Bytes &b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Four frames damaged the usual ways: sync gone, header CRC wrong, a frame
// of noise, the error level set.
inline Bytes WithFourBrokenFrames(Bytes eti, const size_t (&frames)[4]) {
    eti[frames[0] * kFrame + 2] ^= 0xFF;
    eti[frames[1] * kFrame + 4] ^= 0x01;
    const Bytes noise = Garbage(kFrame, 777);
    std::copy(noise.begin(), noise.end(), eti.begin() + static_cast<ptrdiff_t>(frames[2] * kFrame));
    eti[frames[3] * kFrame] = 0x0F;
    return eti;
}

// count bytes lost at offset.
inline Bytes WithSlip(const Bytes &bytes, size_t offset, size_t count) {
    Bytes out(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(offset + count), bytes.end());
    return out;
}

// The FIBs of fic without those of the given frames (3 FIBs a frame).
inline Bytes FicWithoutFrames(const Bytes &fic, std::vector<size_t> frames) {
    Bytes out;
    for (size_t f = 0; f * 3 * kFib < fic.size(); ++f) {
        bool dropped = false;
        for (size_t d : frames) dropped = dropped || d == f;
        if (!dropped)
            out.insert(out.end(), fic.begin() + static_cast<ptrdiff_t>(f * 3 * kFib),
                       fic.begin() + static_cast<ptrdiff_t>((f + 1) * 3 * kFib));
    }
    return out;
}

} // namespace damaged_input
