// The AF packet parser on arbitrary bytes, walked as a stream the way a
// reader does: every answer must stay within the bytes given, a bad packet
// must give up at least one byte, and a packet with FIC must carry 3 or 4
// FIBs of a mode 1-4.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edi_af.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's size, so that ASan sees any read past it.
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 0;
    while (at < bytes.size()) {
        size_t packetSize = 0;
        EdiFic fic;
        const AfResult result = ParseAfPacket(bytes.data() + at, bytes.size() - at, &packetSize, &fic);
        if (result == AfResult::kNeedMore) {
            if (packetSize != 0 && packetSize <= bytes.size() - at) std::abort();
            break;
        }
        if (packetSize == 0 || packetSize > bytes.size() - at) std::abort();
        if (result == AfResult::kFic) {
            const bool modeKnown = fic.transmissionMode >= 1 && fic.transmissionMode <= 4;
            const uint32_t fibs = fic.transmissionMode == 3 ? 4u : 3u;
            if (!modeKnown || fic.fibCount != fibs) std::abort();
        }
        at += packetSize;
    }
    return 0;
}
