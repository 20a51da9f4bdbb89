// Shared by the tests of the driver's readers: corpus files, an
// independent CRC, and builders for AF packets and TAG items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace driver_test {

using Bytes = std::vector<uint8_t>;

inline std::string CorpusPath(const std::string &name) {
    return std::string(ENSCAN_TEST_DATA_DIR "/corpus/") + name;
}

inline Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CRC-16/CCITT, bit by bit (preset 0xFFFF, inverted): written apart from
// the driver's table-driven one.
inline uint16_t Crc(const uint8_t *bytes, size_t size) {
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = ((reg >> 15) & 1) != ((bytes[i] >> bit) & 1);
            reg = static_cast<uint16_t>(reg << 1);
            if (feedback) reg ^= 0x1021;
        }
    }
    return static_cast<uint16_t>(~reg);
}

inline void PutBe(Bytes *out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void AppendCrc(Bytes *bytes, size_t from = 0) {
    PutBe(bytes, Crc(bytes->data() + from, bytes->size() - from), 2);
}

// A TAG item: name, length in bits (by default the value's bytes * 8), value.
inline Bytes TagItem(const std::string &name, const Bytes &value, int64_t bits = -1) {
    Bytes item(name.begin(), name.end());
    PutBe(&item, bits < 0 ? value.size() * 8 : static_cast<uint64_t>(bits), 4);
    item.insert(item.end(), value.begin(), value.end());
    return item;
}

inline Bytes PtrItem(const std::string &protocol = "DETI") {
    Bytes value(protocol.begin(), protocol.end());
    PutBe(&value, 0, 4);
    return TagItem("*ptr", value);
}

struct DetiFields {
    bool atstf = false;
    bool ficf = true;
    bool rfudf = false;
    unsigned mid = 1;
    unsigned fct = 0;
    Bytes fic; // 96 or 128 bytes when ficf
};

inline Bytes DetiItem(const DetiFields &f) {
    Bytes value;
    value.push_back(static_cast<uint8_t>((f.atstf ? 0x80 : 0) | (f.ficf ? 0x40 : 0) | (f.rfudf ? 0x20 : 0)));
    value.push_back(static_cast<uint8_t>(f.fct % 250));
    value.push_back(0xFF);                                       // STAT
    value.push_back(static_cast<uint8_t>(f.mid << 6 | 2 << 3)); // MID, FP
    PutBe(&value, 0x2318, 2);                                    // MNSC
    if (f.atstf) PutBe(&value, 0x25'0000'1234'0000'01, 8);
    if (f.ficf) value.insert(value.end(), f.fic.begin(), f.fic.end());
    if (f.rfudf) PutBe(&value, 0xABCDEF, 3);
    return TagItem("deti", value);
}

// An AF packet of TAG items; the CRC is right unless spoiled afterwards.
inline Bytes AfPacket(const Bytes &payload, uint16_t seq = 0, uint8_t ar = 0x90, char pt = 'T') {
    Bytes packet{'A', 'F'};
    PutBe(&packet, payload.size(), 4);
    PutBe(&packet, seq, 2);
    packet.push_back(ar);
    packet.push_back(static_cast<uint8_t>(pt));
    packet.insert(packet.end(), payload.begin(), payload.end());
    AppendCrc(&packet);
    return packet;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bytes easy to tell apart: FIC content of a crafted packet or frame.
inline Bytes Pattern(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return bytes;
}

} // namespace driver_test
