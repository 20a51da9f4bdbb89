#include "owner_repetition.h"

#include <algorithm>

namespace {

constexpr size_t kFibBytes = 32;

// The FIB CRC (CRC-16 CCITT over the 30 data bytes, inverted).
bool CrcGood(const uint8_t *fib) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < 30; ++i) {
        crc ^= static_cast<uint16_t>(fib[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return static_cast<uint16_t>(~crc) == ((fib[30] << 8) | fib[31]);
}

uint32_t Be16(const uint8_t *p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }

} // namespace

void OwnerRepetition::Seen(ItemKind kind, uint32_t id) {
    auto [at, fresh] = lastSeen_.try_emplace({kind, id}, fib_);
    if (!fresh) {
        uint64_t &longest = longest_[kind];
        longest = std::max(longest, fib_ - at->second);
        at->second = fib_;
    }
}

// EN 300 401 clauses 6.2.1 (0/1), 6.3.1 (0/2), 6.3.2 (0/3), 8.1.6.2 (0/19).
void OwnerRepetition::ReadFig0(const uint8_t *body, size_t size) {
    if (size < 1) return;
    const bool next = (body[0] & 0x80) != 0;  // the next configuration: not on air yet
    const bool other = (body[0] & 0x40) != 0; // another ensemble's
    const bool wide = (body[0] & 0x20) != 0; // P/D: 32-bit SIds
    const unsigned extension = body[0] & 0x1F;
    if (next || other) return;
    const uint8_t *p = body + 1;
    const uint8_t *end = body + size;
    switch (extension) {
    case 1: // sub-channels: 3 bytes in the short form, 4 in the long
        while (end - p >= 3) {
            Seen(ItemKind::SubChannel, p[0] >> 2);
            p += (p[2] & 0x80) ? 4 : 3;
        }
        break;
    case 2: // services with their components
        while (end - p >= (wide ? 5 : 3)) {
            const uint32_t sid = wide ? (Be16(p) << 16 | Be16(p + 2)) : Be16(p);
            p += wide ? 4 : 2;
            const unsigned components = p[0] & 0x0F;
            ++p;
            Seen(ItemKind::Service, sid);
            Seen(ItemKind::Component, sid);
            p += 2 * components;
        }
        break;
    case 3: // packet-mode components, by SCId
        while (end - p >= 5) {
            Seen(ItemKind::Component, 0x80000000u | (Be16(p) >> 4));
            const bool caOrg = (p[1] & 0x01) != 0;
            p += caOrg ? 7 : 5;
        }
        break;
    case 19: // announcements switched, by cluster
        while (end - p >= 4) {
            Seen(ItemKind::Announcement, p[0]);
            const bool region = (p[3] & 0x40) != 0;
            p += region ? 5 : 4;
        }
        break;
    default:
        break;
    }
}

void OwnerRepetition::Feed(const uint8_t *fibs, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t n = 0; n < count; ++n, ++fib_) {
        const uint8_t *fib = fibs + n * kFibBytes;
        if (!CrcGood(fib)) continue;
        size_t at = 0;
        while (at < 30 && fib[at] != 0xFF) {
            const unsigned type = fib[at] >> 5;
            const size_t length = fib[at] & 0x1F;
            if (at + 1 + length > 30) break;
            if (type == 0) ReadFig0(fib + at + 1, length);
            at += 1 + length;
        }
    }
}

uint64_t OwnerRepetition::LongestGap(ItemKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = longest_.find(kind);
    return found == longest_.end() ? 0 : found->second;
}
