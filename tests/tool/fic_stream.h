// Raw FIC recordings built in a test: FIG data fields packed with their
// headers into 32-byte FIBs with good CRCs, one repetition of the ensemble
// after the other, for running the tool on what no corpus recording
// carries. (The data fields are laid out as tests/support/fig_builder.h
// lays them out; that header needs the library's sources, which the tool's
// tests do not see.)
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fic_stream {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)) + U16(static_cast<uint16_t>(v)); }

// A 16-byte label, space padded (or cut).
inline Bytes Label16(const std::string &text) {
    Bytes label(16, ' ');
    std::memcpy(label.data(), text.data(), text.size() < 16 ? text.size() : 16);
    return label;
}

// A label of exactly 16 bytes as given (UCS-2 or UTF-8 text, say).
inline Bytes Raw16(const Bytes &bytes) {
    Bytes label = bytes;
    label.resize(16, 0x00);
    return label;
}

// FIG type 0 data field: byte 0 carries P/D and the extension.
inline Bytes Fig0(uint8_t extension, const Bytes &body, uint8_t pd = 0) {
    return Bytes{static_cast<uint8_t>((pd << 5) | extension)} + body;
}

// FIG type 1 data field: byte 0 carries the character set and the extension.
inline Bytes Fig1(uint8_t extension, uint8_t charsetCode, const Bytes &body) {
    return Bytes{static_cast<uint8_t>((charsetCode << 4) | extension)} + body;
}

// A whole FIG: its header byte (type, length) and its data field.
struct Fig {
    uint8_t type;
    Bytes data;
};

inline Fig Type0(const Bytes &data) { return {0, data}; }
inline Fig Type1(const Bytes &data) { return {1, data}; }

inline uint16_t FibCrc(const uint8_t *bytes) {
    uint16_t r = 0xFFFF;
    for (unsigned i = 0; i < 30; ++i) {
        r ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
    }
    return static_cast<uint16_t>(~r);
}

// Closes a FIB: the end marker and padding after its last FIG, then the CRC.
inline void Seal(Bytes &fib, Bytes &out) {
    if (fib.size() < 30) fib.push_back(0xFF);
    fib.resize(30, 0x00);
    const uint16_t crc = FibCrc(fib.data());
    fib.push_back(static_cast<uint8_t>(crc >> 8));
    fib.push_back(static_cast<uint8_t>(crc));
    out.insert(out.end(), fib.begin(), fib.end());
    fib.clear();
}

// The FIGs packed in order into FIBs (a FIB is closed when the next FIG does
// not fit), the whole list again and again until fibs FIBs are made.
inline Bytes Build(const std::vector<Fig> &figs, unsigned fibs) {
    Bytes out;
    Bytes fib;
    while (out.size() < fibs * 32u) {
        for (const Fig &fig : figs) {
            if (fib.size() + 1 + fig.data.size() > 30) Seal(fib, out);
            fib.push_back(static_cast<uint8_t>((fig.type << 5) | fig.data.size()));
            fib.insert(fib.end(), fig.data.begin(), fig.data.end());
        }
        Seal(fib, out);
    }
    out.resize(fibs * 32u);
    return out;
}

// FIG 0/0 of ensemble eid (no change announced).
inline Fig EnsembleInfo(uint16_t eid) { return Type0(Fig0(0, {static_cast<uint8_t>(eid >> 8), static_cast<uint8_t>(eid), 0x00, 0x00})); }

// FIG 0/1, long form, EEP 3-A.
inline Fig LongFormSubChannel(uint8_t subChId, uint16_t start, uint16_t size) {
    return Type0(Fig0(1, {static_cast<uint8_t>((subChId << 2) | (start >> 8)), static_cast<uint8_t>(start),
                          static_cast<uint8_t>(0x80 | (2 << 2) | (size >> 8)), static_cast<uint8_t>(size)}));
}

// FIG 0/2: a programme service with one primary DAB+ audio component.
inline Fig AudioService(uint16_t sid, uint8_t subChId) {
    return Type0(Fig0(2, {static_cast<uint8_t>(sid >> 8), static_cast<uint8_t>(sid), 0x01, 63,
                          static_cast<uint8_t>((subChId << 2) | 0x02)}));
}

// FIG 1/extension with id (2 or 4 bytes), 16 label bytes and the short
// label flags, in the character set of charsetCode (the 4 bits as broadcast).
inline Fig Label(uint8_t extension, uint8_t charsetCode, const Bytes &id, const Bytes &label16, uint16_t flags) {
    return Type1(Fig1(extension, charsetCode, id + label16 + U16(flags)));
}

} // namespace fic_stream
