// The FIC ring driven by an arbitrary sequence of writes (up to 40000
// bytes), reads and resets, checked against a model of the byte stream:
// at most 32767 bytes buffered, bytes come out in order, and after an
// overrun the read position stays on a FIB boundary.
#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/fic_ring.h"
#include "platform/platform.h"

namespace {

void DropTrace(const char *, void *) {}

// Byte at absolute stream position p of the writer's stream.
uint8_t StreamByte(uint64_t p) { return static_cast<uint8_t>((p * 2654435761u) >> 13); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    PlatformSetDebugCapture(DropTrace, nullptr);
    PlatformSetDebugEcho(false);
    CreateFICRingBuffer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> block(40000);
    ResetFICRingBuffer();
    uint64_t written = 0, readPos = 0; // absolute positions since the reset
    uint8_t fib[32];
    for (size_t i = 0; i < size;) {
        uint8_t op = data[i++];
        switch (op % 3) {
        case 0: { // write
            uint32_t count = 0;
            if (i + 2 <= size) count = (static_cast<uint32_t>(data[i]) << 8 | data[i + 1]);
            i += 2;
            // Mostly whole FIBs, as the driver delivers; sometimes any size.
            count = (op & 0x80) ? count % 40001 : (count % 1100) * 32;
            for (uint32_t k = 0; k < count && k < block.size(); ++k) block[k] = StreamByte(written + k);
            int result = WriteFICRingBuffer(block.data(), count);
            if (count > kFICRingCapacity) {
                if (result != 0) __builtin_trap(); // refused whole
                break;
            }
            if (result != 1) __builtin_trap();
            written += count;
            if (written - readPos >= kFICRingCapacity) {
                // Overrun: the oldest whole FIBs are given up.
                readPos = written - kFICRingCapacity + 32 - (written % 32);
            }
            break;
        }
        case 1: { // read
            uint8_t result = ReadFICRingBuffer(fib);
            uint64_t buffered = written - readPos;
            if (buffered == 0 && result != kRingReadEmpty) __builtin_trap();
            if (buffered > 0 && buffered < 32 && result != kRingReadPartial) __builtin_trap();
            if (buffered >= 32) {
                if (result != kRingReadFIB) __builtin_trap();
                for (int k = 0; k < 32; ++k)
                    if (fib[k] != StreamByte(readPos + k)) __builtin_trap(); // out of order
                readPos += 32;
            }
            break;
        }
        default: // reset
            ResetFICRingBuffer();
            written = readPos = 0;
            break;
        }
        uint32_t buffered = FICRingBuffered();
        if (buffered > kFICRingCapacity - 1 || buffered != written - readPos) __builtin_trap();
        if ((FICRing->ReadPtr - FICRing->Begin) % 32 != static_cast<long>(readPos % 32)) __builtin_trap();
    }
    return 0;
}
