#include "tool/changing_recording.h"

#include <cstring>
#include <string>

namespace changing_recording {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kEId = 0xD0E5;

struct SubChannel {
    uint8_t id;
    uint16_t start;
    uint16_t size; // capacity units, EEP 3-A
};

struct Service {
    uint16_t sid;
    const char *label;
    const char *shortMask; // 'x' under each character of the short label
    uint8_t subChannel;
    uint8_t pty;
    bool dynamicPty;
};

Bytes Label16(const char *text) {
    Bytes label(16, ' ');
    std::memcpy(label.data(), text, std::strlen(text) < 16 ? std::strlen(text) : 16);
    return label;
}

uint16_t CharFlags(const char *mask) {
    uint16_t flags = 0;
    for (unsigned i = 0; i < 16 && mask[i] != '\0'; ++i)
        if (mask[i] == 'x') flags |= static_cast<uint16_t>(0x8000u >> i);
    return flags;
}

void PutU16(Bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// A whole FIG: its header byte (type, length) and its data field.
Bytes Fig(uint8_t type, const Bytes &data) {
    Bytes fig;
    fig.push_back(static_cast<uint8_t>((type << 5) | data.size()));
    fig.insert(fig.end(), data.begin(), data.end());
    return fig;
}

Bytes Fig0(uint8_t extension, const Bytes &body) {
    Bytes data{extension}; // C/N 0, OE 0, P/D 0
    data.insert(data.end(), body.begin(), body.end());
    return Fig(0, data);
}

Bytes Fig1(uint8_t extension, uint16_t id, const char *label, const char *shortMask) {
    Bytes data{extension}; // character set 0 (EBU Latin), OE 0
    PutU16(data, id);
    Bytes text = Label16(label);
    data.insert(data.end(), text.begin(), text.end());
    PutU16(data, CharFlags(shortMask));
    return Fig(1, data);
}

// What is on air at a FIB.
struct OnAir {
    std::vector<SubChannel> subChannels;
    std::vector<Service> services;
    uint8_t lto; // half hours, sense bit clear: ahead of UTC
    bool announcementListed;
    uint16_t announcementFlags;
};

OnAir At(uint64_t fib) {
    OnAir air;
    const bool added = fib >= kServiceAddedFib && fib < kServiceGoneFib;
    const bool changed = fib >= kChangesFib;
    const bool moved = fib >= kMoveFib;
    air.subChannels = {{1, 0, 72}, {2, 72, 72}, {3, 144, 72}};
    if (moved) air.subChannels[0] = {5, 264, 84};
    if (added) air.subChannels.push_back({4, 216, 48});
    air.services = {
        {0xD301, "Radio Eins", "      xxxx", static_cast<uint8_t>(moved ? 5 : 1), uint8_t(changed ? 4 : 1), changed},
        {0xD302, "Traffic FM", "xxxxxxx", 2, 3, false},
        {0xD303, changed ? "Jazz Nights" : "Jazz Lounge", "xxxx", 3, 24, false},
    };
    if (added) air.services.push_back({0xD304, "Pop Up Radio", "xxxxxx", 4, 10, false});
    air.lto = changed ? 4 : 2;
    // The end of an announcement is signalled for a while, then the
    // cluster's switching is no longer sent.
    air.announcementListed = changed && fib < kAnnouncementUnlistedFib;
    air.announcementFlags = fib < kAnnouncementEndFib ? 0x0002 : 0x0000; // road traffic flash
    return air;
}

// One repetition of everything, starting at fib.
std::vector<Bytes> Repetition(uint64_t fib) {
    const OnAir air = At(fib);
    std::vector<Bytes> figs;
    const uint64_t frame = fib / 3;
    const uint16_t cif = static_cast<uint16_t>(frame % 5000);
    figs.push_back(Fig0(0, {static_cast<uint8_t>(kEId >> 8), static_cast<uint8_t>(kEId),
                            static_cast<uint8_t>((cif / 250) & 0x1F), static_cast<uint8_t>(cif % 250)}));
    Bytes orgs;
    for (const SubChannel &s : air.subChannels) {
        orgs.push_back(static_cast<uint8_t>((s.id << 2) | (s.start >> 8)));
        orgs.push_back(static_cast<uint8_t>(s.start));
        orgs.push_back(static_cast<uint8_t>(0x80 | (0 << 4) | (2 << 2) | (s.size >> 8))); // long form, EEP 3-A
        orgs.push_back(static_cast<uint8_t>(s.size));
    }
    figs.push_back(Fig0(1, orgs));
    Bytes services;
    for (const Service &s : air.services) {
        PutU16(services, s.sid);
        services.push_back(0x01);                                            // one component
        services.push_back(0x3F);                                            // TMId 0, DAB+ audio
        services.push_back(static_cast<uint8_t>((s.subChannel << 2) | 0x02)); // primary
    }
    figs.push_back(Fig0(2, services));
    figs.push_back(Fig0(9, {air.lto, 0xE0, 0x01}));
    const uint64_t ms = kStartMs + fib * kMsPerFib;
    const uint64_t day = ms / 86400000;
    const uint64_t inDay = ms % 86400000;
    const uint64_t mjd = kStartMjd + day;
    const uint64_t hours = inDay / 3600000, minutes = inDay / 60000 % 60, seconds = inDay / 1000 % 60,
                   millis = inDay % 1000;
    // rfu 0, MJD 17, LSI 0, confidence 1, UTC flag 1 (long form), hours 5,
    // minutes 6, seconds 6, milliseconds 10: 48 bits.
    uint64_t bits = (mjd << 30) | (0ull << 29) | (1ull << 28) | (1ull << 27) | (hours << 22) | (minutes << 16) |
                    (seconds << 10) | millis;
    Bytes time;
    for (int shift = 40; shift >= 0; shift -= 8) time.push_back(static_cast<uint8_t>(bits >> shift));
    figs.push_back(Fig0(10, time));
    Bytes ptys;
    for (const Service &s : air.services) {
        PutU16(ptys, s.sid);
        ptys.push_back(s.dynamicPty ? 0x80 : 0x00); // S/D, primary, no language, no complementary code
        ptys.push_back(s.pty);
    }
    figs.push_back(Fig0(17, ptys));
    figs.push_back(Fig0(18, {0xD3, 0x02, 0x00, 0x02, 0x01, 0x01})); // 0xD302: road traffic, cluster 1
    if (air.announcementListed)
        figs.push_back(Fig0(19, {0x01, static_cast<uint8_t>(air.announcementFlags >> 8),
                                 static_cast<uint8_t>(air.announcementFlags), 0x80 | 2})); // new, sub-channel 2
    figs.push_back(Fig1(0, kEId, "Watch Demo", "xxxxx"));
    for (const Service &s : air.services) figs.push_back(Fig1(1, s.sid, s.label, s.shortMask));
    return figs;
}

uint16_t FibCrc(const uint8_t *data) {
    uint16_t r = 0xFFFF;
    for (unsigned i = 0; i < 30; ++i) {
        r ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
    }
    return static_cast<uint16_t>(~r);
}

// Closes a FIB: the end marker and padding after its last FIG, then the CRC.
void Seal(Bytes &fib) {
    if (fib.size() < 30) fib.push_back(0xFF);
    fib.resize(30, 0x00);
    uint16_t crc = FibCrc(fib.data());
    PutU16(fib, crc);
}

} // namespace

std::vector<uint8_t> Build() {
    std::vector<uint8_t> out;
    out.reserve(kFibs * 32);
    uint64_t fib = 0;
    while (fib < kFibs) {
        Bytes current;
        for (const Bytes &fig : Repetition(fib)) {
            if (current.size() + fig.size() > 30) {
                Seal(current);
                out.insert(out.end(), current.begin(), current.end());
                current.clear();
                if (++fib == kFibs) return out;
            }
            current.insert(current.end(), fig.begin(), fig.end());
        }
        Seal(current);
        out.insert(out.end(), current.begin(), current.end());
        ++fib;
    }
    return out;
}

} // namespace changing_recording
