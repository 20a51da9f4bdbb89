// The radio front end's byte-level inputs on arbitrary bytes: IQ samples in
// each format (converted whole and in pieces: the same samples either way,
// every value finite), a WAV header (a bounded answer, a data span inside
// the file), and, when the first byte asks, the bytes as one FIC block's
// soft bits (the vector and scalar Viterbi kernels must agree), and, where
// the receiver exists, as samples repeated to 49 ms through radio::Receiver
// (bounded figures, FIBs in range).
// Byte 0: bits 0-1 the IQ format, bits 2-4 the piece size, bit 5 the block
// size (2304 or 3072 bits), bit 6 through the receiver, bit 7 decode as an
// FIC block.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "radio/fic_decoder.h"
#include "radio/iq_format.h"
#if __has_include("radio/receiver.h")
#include "radio/receiver.h"
#endif

namespace {

void CheckWav(const uint8_t *data, size_t size, uint64_t fileSize) {
    radio::WavInfo info;
    std::string reason;
    const radio::WavStatus status = radio::ParseWavHeader(data, size, fileSize, &info, &reason);
    if (reason.find('\n') != std::string::npos || info.note.find('\n') != std::string::npos) std::abort();
    if (status == radio::WavStatus::kRefused || status == radio::WavStatus::kTooShort) {
        if (reason.empty()) std::abort();
        return;
    }
    if (status != radio::WavStatus::kOk) return;
    const uint64_t step = static_cast<uint64_t>(radio::IqSampleBytes(info.format));
    if (info.dataOffset > size || info.sampleRate != radio::kIqSampleRate) std::abort();
    if (info.dataBytes != radio::kUnknownSize) {
        if (info.dataBytes % step != 0) std::abort();
        if (fileSize != radio::kUnknownSize && info.dataOffset + info.dataBytes > fileSize) std::abort();
    }
    // The samples the header points at, as far as they lie in the input.
    const uint64_t available = size - info.dataOffset;
    const uint64_t bytes = info.dataBytes < available ? info.dataBytes : available;
    radio::IqConverter converter(info.format);
    std::vector<std::complex<float>> out(converter.MaxSamples(static_cast<size_t>(bytes)));
    converter.Push(data + info.dataOffset, static_cast<size_t>(bytes), out.data());
}

void CheckConversion(radio::IqFormat format, const uint8_t *data, size_t size, size_t piece) {
    const size_t step = static_cast<size_t>(radio::IqSampleBytes(format));
    std::vector<std::complex<float>> whole(size / step);
    radio::ConvertIq(format, data, whole.size(), whole.data());
    for (const std::complex<float> &s : whole) {
        if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) std::abort();
    }
    radio::IqConverter converter(format);
    std::vector<std::complex<float>> pieces;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        std::vector<uint8_t> part(data + at, data + at + n); // exact size, so ASan sees a read past it
        std::vector<std::complex<float>> out(converter.MaxSamples(n));
        const size_t written = converter.Push(part.data(), n, out.data());
        if (written > out.size()) std::abort();
        pieces.insert(pieces.end(), out.begin(), out.begin() + static_cast<long>(written));
    }
    if (pieces.size() != whole.size() || static_cast<size_t>(converter.PendingBytes()) != size % step) std::abort();
    if (!whole.empty() && std::memcmp(pieces.data(), whole.data(), whole.size() * sizeof whole[0]) != 0) std::abort();
}

void CheckFicBlock(const uint8_t *data, size_t size, int bits) {
    if (size < static_cast<size_t>(bits)) return;
    std::vector<int8_t> soft(static_cast<size_t>(bits));
    for (size_t i = 0; i < soft.size(); ++i) {
        const int v = static_cast<int8_t>(data[i]);
        soft[i] = static_cast<int8_t>(v < -127 ? -127 : v); // the decoder takes [-127, 127]
    }
    static radio::FicDecoder decoder;
    uint8_t fast[128];
    uint8_t reference[128];
    const int n = radio::DecodeFicBlock(decoder, soft.data(), bits, fast);
    if (n != (bits == 3072 ? 4 : 3) || radio::DecodeFicBlockScalar(decoder, soft.data(), bits, reference) != n) {
        std::abort();
    }
    if (std::memcmp(fast, reference, static_cast<size_t>(n) * 32) != 0) std::abort();
}

#if __has_include("radio/receiver.h")
void CheckFib(void *, const radio::FibOut &fib) {
    if (fib.fib == nullptr || fib.indexInFrame < 0 || fib.indexInFrame >= 12) std::abort();
    if (fib.crcOk != radio::FibCrcOk(fib.fib)) std::abort();
}

void CheckReceiver(radio::IqFormat format, const uint8_t *data, size_t size, size_t piece) {
    const size_t step = static_cast<size_t>(radio::IqSampleBytes(format));
    if (size < step) return;
    std::vector<std::complex<float>> samples(size / step);
    radio::ConvertIq(format, data, samples.size(), samples.data());
    radio::Receiver receiver(radio::ReceiverOptions{});
    receiver.SetSink(CheckFib, nullptr);
    constexpr size_t kTotal = 100000; // two mode II frames
    size_t pushed = 0;
    while (pushed < kTotal) {
        for (size_t at = 0; at < samples.size() && pushed < kTotal; at += piece) {
            const size_t n = std::min(std::min(piece, samples.size() - at), kTotal - pushed);
            receiver.Push(samples.data() + at, n);
            pushed += n;
        }
    }
    const radio::ReceiverFigures figures = receiver.Figures();
    if (figures.samples != kTotal || figures.fibsCrcGood > figures.fibs || figures.mode < 0 || figures.mode > 4) {
        std::abort();
    }
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    static const size_t kPieces[8] = {1, 2, 3, 5, 7, 64, 1000, 1u << 20};
    const auto format = static_cast<radio::IqFormat>(selector & 3);
    CheckConversion(format, data, size, kPieces[(selector >> 2) & 7]);
    CheckWav(data, size, size);
    CheckWav(data, size, radio::kUnknownSize);
    if (size > 16) CheckWav(data, size / 2, size); // only the start of the file in hand
#if __has_include("radio/receiver.h")
    // Pieces 64 times larger: one sample a Push is too slow for fuzzing.
    if (selector & 0x40) CheckReceiver(format, data, size, 64 * kPieces[(selector >> 2) & 7]);
#endif
    if (selector & 0x80) CheckFicBlock(data, size, selector & 0x20 ? 3072 : 2304);
    return 0;
}
