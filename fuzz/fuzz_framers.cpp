// The input framers (ETI-NI by sync and header CRC, FIC by CRC phase, EDI
// AF streams, pcap) on arbitrary bytes. The first byte chooses the size of
// the pieces the rest is fed in; the result must not depend on it, every
// FIB handed on must be whole, and for ETI and FIC every input byte must
// be accounted for once: in a frame used, skipped, or in the tail.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "demodsim.h"
#include "input_framer.h"

namespace {

struct Result {
    int format;
    bool rejected;
    std::vector<uint8_t> fibs;
    InputCounts counts;
};

Result Run(const std::vector<uint8_t> &bytes, size_t piece) {
    InputFramer framer;
    FramerOutput out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // A copy of exactly the piece, so that ASan sees any read past it.
        std::vector<uint8_t> part(bytes.begin() + static_cast<ptrdiff_t>(at),
                                  bytes.begin() + static_cast<ptrdiff_t>(std::min(at + piece, bytes.size())));
        framer.Feed(part.data(), part.size(), &out);
    }
    framer.Finish(&out);
    std::string log;
    out.log.TakeInto(&log);
    return {framer.Format(), framer.Rejected(), out.fibs, out.counts};
}

bool Same(const InputCounts &a, const InputCounts &b) {
    return a.framesUsed == b.framesUsed && a.fibsUsed == b.fibsUsed && a.damagedSkipped == b.damagedSkipped &&
           a.bytesSkipped == b.bytesSkipped && a.resyncs == b.resyncs && a.tailBytes == b.tailBytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 97;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const Result whole = Run(bytes, bytes.size() + 1);
    const Result pieces = Run(bytes, piece);
    if (whole.format != pieces.format || whole.rejected != pieces.rejected || whole.fibs != pieces.fibs ||
        !Same(whole.counts, pieces.counts))
        std::abort();
    const InputCounts &c = whole.counts;
    if (whole.fibs.size() % 32 != 0 || whole.fibs.size() != c.fibsUsed * 32) std::abort();
    if (c.bytesSkipped + c.tailBytes > bytes.size()) std::abort();
    if (whole.format == DEMODSIM_FORMAT_ETI && c.framesUsed * 6144 + c.bytesSkipped + c.tailBytes != bytes.size())
        std::abort();
    if (whole.format == DEMODSIM_FORMAT_FIC && c.fibsUsed * 32 + c.bytesSkipped + c.tailBytes != bytes.size())
        std::abort();
    if (whole.rejected && !whole.fibs.empty()) std::abort();
    return 0;
}
