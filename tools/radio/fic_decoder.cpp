// One FIC block to FIBs: de-puncture, Viterbi (vector kernel where there is
// one), remove energy dispersal. And the FIB CRC.
#include "radio/fic_decoder.h"

#include "radio/energy_dispersal.h"
#include "radio/fic_puncturing.h"

namespace radio {
namespace {

using Kernel = void (*)(const int8_t *, int, uint64_t *, uint8_t *);

// Both public decoders run this path and differ only in the kernel. The decoder's buffers are
// overwritten on each call, so concurrent calls need separate decoders.
int DecodeWith(Kernel kernel, FicDecoder &decoder, const int8_t *soft, int blockBits, uint8_t *fibs) {
    const int infoBits = FicInformationBits(blockBits);
    if (infoBits == 0 || soft == nullptr || fibs == nullptr) return 0;
    DepunctureFicBlock(soft, blockBits, decoder.motherCode);
    kernel(decoder.motherCode, infoBits + kViterbiTailBits, decoder.decisions, fibs);
    // The sequence runs on across the block's FIBs: 768 information bits make 96 bytes, and the
    // second FIB starts at sequence byte 32.
    RemoveEnergyDispersal(fibs, infoBits / 8);
    return infoBits / (8 * kFibBytes);
}

} // namespace

int DecodeFicBlock(FicDecoder &decoder, const int8_t *soft, int blockBits, uint8_t *fibs) {
    return DecodeWith(ViterbiDecodeVector, decoder, soft, blockBits, fibs);
}

int DecodeFicBlockScalar(FicDecoder &decoder, const int8_t *soft, int blockBits, uint8_t *fibs) {
    return DecodeWith(ViterbiDecodeScalar, decoder, soft, blockBits, fibs);
}

uint16_t FibCrc(const uint8_t *fib) {
    unsigned crc = 0xFFFF;
    for (int i = 0; i < kFibBytes - 2; ++i) {
        crc ^= static_cast<unsigned>(fib[i]) << 8;
        // Bits shifted above bit 15 stay in crc but do no harm: only bit 15 is tested, and the
        // final mask drops them.
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) : (crc << 1);
    }
    return static_cast<uint16_t>(~crc & 0xFFFFu);
}

bool FibCrcOk(const uint8_t *fib) {
    // The check only makes sense on a FIB whose energy dispersal has been removed, as the decoders
    // leave it.
    const uint16_t sent = static_cast<uint16_t>(fib[30] << 8 | fib[31]);
    return FibCrc(fib) == sent;
}

} // namespace radio
