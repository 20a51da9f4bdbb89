#include "ensemble_generator.h"

#include <cstdio>
#include <cstring>

#include "decoder/fib.h"

namespace bench {

namespace {

constexpr unsigned kFibBytes = 32;
constexpr unsigned kDataBytes = 30; // the CRC follows
constexpr unsigned kMaxSubChannels = 64;
constexpr unsigned kCifCountModulus = 5000;
constexpr uint16_t kEId = 0xE1F0;
constexpr uint16_t kFirstSId = 0xC201;

using Bytes = std::vector<uint8_t>;

// The entries of one FIG type and extension, sent in turn; cycles counts
// how often the last one has gone out. For the labels an entry is a whole
// FIG 1 data field, type field included.
struct Carousel {
    uint8_t type;         // 0 or 1
    uint8_t typeField;    // byte 0 of the FIG data field
    std::vector<Bytes> entries;
    size_t next = 0;
    unsigned cycles = 0;
};

struct FibBuilder {
    uint8_t bytes[kFibBytes];
    unsigned pos = 0;
    unsigned Room() const { return kDataBytes - pos; }
};

// Packs as many of the carousel's next entries as fit into one FIG at the
// end of the FIB. False when not even one fits.
bool EmitFig(Carousel &c, FibBuilder &fib) {
    if (c.entries.empty()) return false;
    unsigned size = 2; // header and type field
    unsigned count = 0;
    for (size_t i = c.next; count < c.entries.size(); i = (i + 1) % c.entries.size()) {
        const unsigned entry = static_cast<unsigned>(c.entries[i].size());
        if (size + entry > fib.Room() || size + entry - 1 > 31) break;
        size += entry;
        ++count;
    }
    if (count == 0) return false;
    uint8_t *out = fib.bytes + fib.pos;
    *out++ = static_cast<uint8_t>((c.type << 5) | (size - 1)); // length counts the type field
    *out++ = c.typeField;
    for (unsigned k = 0; k < count; ++k) {
        const Bytes &entry = c.entries[c.next];
        std::memcpy(out, entry.data(), entry.size());
        out += entry.size();
        if (++c.next == c.entries.size()) {
            c.next = 0;
            ++c.cycles;
        }
    }
    fib.pos += size;
    return true;
}

Bytes Label(const char *text, uint16_t charFlags) {
    Bytes b(18, ' ');
    std::memcpy(b.data(), text, std::strlen(text) < 16 ? std::strlen(text) : 16);
    b[16] = static_cast<uint8_t>(charFlags >> 8);
    b[17] = static_cast<uint8_t>(charFlags);
    return b;
}

Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes U16(unsigned v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

} // namespace

GeneratedEnsemble GenerateEnsemble(unsigned services, unsigned minFibs) {
    if (services < 1) services = 1;
    if (services > kMaxSubChannels) services = kMaxSubChannels;

    GeneratedEnsemble out{};
    out.services = services;

    Carousel subCh{0, 0x01, {}};
    Carousel serviceOrg{0, 0x02, {}};
    Carousel globalDef{0, 0x08, {}};
    Carousel progType{0, 0x11, {}};
    // The labels are whole FIG 1 data fields, type field first, one per FIG.
    Carousel labels{1, 0, {}};
    std::vector<Bytes> &labelFigs = labels.entries;
    labelFigs.push_back(Concat(Bytes{0x00}, Concat(U16(kEId), Label("Bench Ensemble", 0xFF00))));

    unsigned nextSubCh = 0;
    for (unsigned i = 0; i < services; ++i) {
        const unsigned sid = kFirstSId + i;
        const unsigned audioSubCh = nextSubCh++;
        // The data sub-channel only while the later services' audio
        // sub-channels remain free.
        const bool secondary = (i % 5 == 1) && nextSubCh + (services - i) <= kMaxSubChannels;
        const unsigned dataSubCh = secondary ? nextSubCh++ : 0;

        Bytes org = Concat(U16(sid), Bytes{static_cast<uint8_t>(secondary ? 2 : 1)});
        // TMId 0, ASCTy 63 (DAB+); SubChId, primary, no access control.
        org = Concat(org, Bytes{0x3F, static_cast<uint8_t>((audioSubCh << 2) | 0x02)});
        if (secondary) // TMId 1, DSCTy 5 (transparent data), secondary
            org = Concat(org, Bytes{static_cast<uint8_t>(0x40 | 5), static_cast<uint8_t>(dataSubCh << 2)});
        serviceOrg.entries.push_back(org);

        // Global definition, short form: SCIdS 0 for the audio, 1 for the data.
        globalDef.entries.push_back(Concat(U16(sid), Bytes{0x00, static_cast<uint8_t>(audioSubCh)}));
        if (secondary) globalDef.entries.push_back(Concat(U16(sid), Bytes{0x01, static_cast<uint8_t>(dataSubCh)}));

        // Programme type: static, no language, no complementary code.
        progType.entries.push_back(Concat(U16(sid), Bytes{0x80, static_cast<uint8_t>(1 + i % 15)}));

        char text[17];
        std::snprintf(text, sizeof text, "Service %u", i + 1);
        labelFigs.push_back(Concat(Bytes{0x01}, Concat(U16(sid), Label(text, 0xFF00))));
        if (secondary) {
            std::snprintf(text, sizeof text, "Data %u", i + 1);
            labelFigs.push_back(Concat(Bytes{0x04, 0x01}, Concat(U16(sid), Label(text, 0xF000))));
        }
    }
    // Sub-channels, short form: table index 8, starting 13 CUs apart.
    for (unsigned s = 0; s < nextSubCh; ++s) {
        const unsigned start = s * 13;
        subCh.entries.push_back(
            Bytes{static_cast<uint8_t>((s << 2) | (start >> 8)), static_cast<uint8_t>(start), 8});
    }
    out.subChannels = nextSubCh;
    out.components = static_cast<unsigned>(globalDef.entries.size());

    auto emitLabel = [&](FibBuilder &fib) {
        const Bytes &fig = labels.entries[labels.next];
        if (fib.Room() < fig.size() + 1) return false;
        fib.bytes[fib.pos++] = static_cast<uint8_t>((1 << 5) | fig.size());
        std::memcpy(fib.bytes + fib.pos, fig.data(), fig.size());
        fib.pos += static_cast<unsigned>(fig.size());
        if (++labels.next == labels.entries.size()) {
            labels.next = 0;
            ++labels.cycles;
        }
        return true;
    };
    // Multiplex configuration: FIG 0/1 and 0/2 in turn until the FIB is
    // full, each FIB starting with the other one than the FIB before.
    bool subChFirst = true;
    auto fillMci = [&](FibBuilder &fib) {
        Carousel *a = subChFirst ? &subCh : &serviceOrg;
        Carousel *b = subChFirst ? &serviceOrg : &subCh;
        subChFirst = !subChFirst;
        for (;;) {
            const bool sentA = EmitFig(*a, fib);
            const bool sentB = EmitFig(*b, fib);
            if (!sentA && !sentB) return;
        }
    };

    unsigned cif = 0;
    // Far more than any ensemble of 64 services needs for one cycle.
    const unsigned maxFibs = minFibs + 100000;
    for (unsigned k = 0; k < maxFibs; ++k) {
        const bool allSent = subCh.cycles && serviceOrg.cycles && globalDef.cycles && progType.cycles &&
                             labels.cycles;
        if (allSent && !out.fibsPerCycle) out.fibsPerCycle = k;
        if (allSent && k >= minFibs && k % 12 == 0) break;

        FibBuilder fib;
        std::memset(fib.bytes, 0, sizeof fib.bytes);
        if (k % 12 == 0) { // ensemble information, every 96 ms
            const uint8_t fig00[6] = {0x05, 0x00, kEId >> 8, kEId & 0xFF,
                                      static_cast<uint8_t>((cif >> 8) & 0x1F), static_cast<uint8_t>(cif)};
            std::memcpy(fib.bytes, fig00, sizeof fig00);
            fib.pos = sizeof fig00;
            cif = (cif + 4) % kCifCountModulus;
        }
        if (k % 4 == 2) { // service information
            const bool defFirst = (k / 4) % 2 == 0;
            Carousel &a = defFirst ? globalDef : progType;
            Carousel &b = defFirst ? progType : globalDef;
            while (EmitFig(a, fib) || EmitFig(b, fib)) {
            }
        } else if (k % 6 == 5) { // labels
            emitLabel(fib);
            fillMci(fib);
        } else {
            fillMci(fib);
        }
        if (fib.pos < kDataBytes) fib.bytes[fib.pos] = 0xFF; // end marker, zero padding behind
        FIBStoreCrc(fib.bytes);
        out.fic.insert(out.fic.end(), fib.bytes, fib.bytes + kFibBytes);
    }
    return out;
}

std::vector<unsigned> CountFigs(const std::vector<uint8_t> &fic) {
    std::vector<unsigned> counts(64, 0);
    for (size_t off = 0; off + kFibBytes <= fic.size(); off += kFibBytes) {
        const uint8_t *f = fic.data() + off;
        for (unsigned i = 0; i < 29 && f[i] != 0xFF;) {
            const unsigned type = f[i] >> 5, len = f[i] & 0x1F;
            if (type <= 1 && len > 0 && i + 1 < kDataBytes)
                ++counts[type * 32 + (type == 0 ? (f[i + 1] & 0x1F) : (f[i + 1] & 0x07))];
            i += len + 1;
        }
    }
    return counts;
}

} // namespace bench
