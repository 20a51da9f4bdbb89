// Builds FIG data fields for decoder tests and runs a decoder on an
// exact-size heap copy, so that a read past the data field trips the
// address sanitizer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "decoder/fib.h"
#include "decoder/fig_decoders.h"

using Bytes = std::vector<uint8_t>;
using FigDecoder = void (*)(FigView, uint8_t);

// FIG type 0 data field: byte 0 carries P/D and the extension.
// (Sized up front: GCC 12 warns falsely about inserting into a one-byte vector.)
inline Bytes Fig0(uint8_t extension, std::initializer_list<uint8_t> body, uint8_t pd = 0) {
    Bytes fig(1 + body.size());
    fig[0] = static_cast<uint8_t>((pd << 5) | extension);
    std::copy(body.begin(), body.end(), fig.begin() + 1);
    return fig;
}

// FIG type 1 data field: byte 0 carries the character set and the extension.
inline Bytes Fig1(uint8_t extension, uint8_t charsetCode, const Bytes &body) {
    Bytes fig(1 + body.size());
    fig[0] = static_cast<uint8_t>((charsetCode << 4) | extension);
    std::copy(body.begin(), body.end(), fig.begin() + 1);
    return fig;
}

inline Bytes &operator+=(Bytes &a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes operator+(Bytes a, const Bytes &b) { return a += b; }

inline Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)) + U16(static_cast<uint16_t>(v)); }

// A 16-byte label, space padded (or cut) like a broadcaster's.
inline Bytes Label16(const std::string &text) {
    Bytes label(16, ' ');
    std::memcpy(label.data(), text.data(), text.size() < 16 ? text.size() : 16);
    return label;
}

inline std::string LabelText(const uint8_t *label) {
    return std::string(reinterpret_cast<const char *>(label), 16);
}

// The first len bytes of fig (all of them by default), decoded on their own
// heap buffer. arg is the P/D flag of a FIG 0 or the charset of a FIG 1 as
// ParseFIG would pass it.
inline void RunDecoder(FigDecoder decoder, const Bytes &fig, uint8_t arg, size_t len = SIZE_MAX) {
    if (len > fig.size()) len = fig.size();
    std::unique_ptr<uint8_t[]> exact(new uint8_t[len]);
    std::memcpy(exact.get(), fig.data(), len);
    decoder(FigView{exact.get(), static_cast<uint8_t>(len)}, arg);
}

inline void RunFig0(FigDecoder decoder, const Bytes &fig, size_t len = SIZE_MAX) {
    RunDecoder(decoder, fig, (fig[0] >> 5) & 1, len);
}

inline void RunFig1(FigDecoder decoder, const Bytes &fig, size_t len = SIZE_MAX) {
    RunDecoder(decoder, fig, fig[0] & 0xF0, len);
}

// The FIG through the dispatch (ParseFIG), as the FIG walk hands it on:
// the decoder is chosen by the type and byte 0, and nothing is decoded
// while no database exists.
inline void DispatchFig(uint8_t type, const Bytes &fig) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[fig.size()]);
    std::memcpy(exact.get(), fig.data(), fig.size());
    ParseFIG(exact.get(), type, static_cast<uint8_t>(fig.size()));
}

// Every prefix of fig from 1 byte on: a decoder must stay inside each.
inline void RunEveryPrefix(FigDecoder decoder, const Bytes &fig, uint8_t arg) {
    for (size_t len = 1; len <= fig.size(); ++len) RunDecoder(decoder, fig, arg, len);
}
