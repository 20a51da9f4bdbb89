// A synthetic FIC stream for ensembles of a chosen size, to show how the
// decoding cost grows with the ensemble and to give the tests ensembles
// larger than the recordings. Header-only: the benchmarks and the tests
// (built in every configuration) share it.
//
// Two layouts:
//
// The classic one (componentsPerService 0): every service is a programme
// service (16-bit SId) with a stream audio component in a sub-channel of
// its own; one service in five also has a secondary stream data component
// in a further sub-channel, as long as sub-channel identifiers (6 bits)
// remain.
//
// The wide one (componentsPerService 2 to 15): every service has a stream
// audio component in a sub-channel of its own (SCIdS 0), an FIDC component
// (FIDCId = the service's position, SCIdS 1) when it has three or more
// components, and packet-mode components for the rest (SCIdS 2, 3, ...),
// spread over the sub-channels behind the audio ones, which therefore
// must number more than the services.
//
// The crowded one (componentsPerService kCrowdedLayout), shaped like a large
// real multiplex: 60 services on 64 sub-channels, each with a stream audio
// component in a sub-channel of its own and two packet-mode components (three
// in every sixth service) in the four sub-channels behind them: 190
// components. Every component but the primary audio one has a label, a user
// application and a global definition, and the labels go out on a carousel
// of their own, one FIB in ten, so that a whole round of them takes about
// 1900 FIBs, several times a 480-FIB run.
//
// The stream carries:
//   FIG 0/0   ensemble information, in every twelfth FIB (every 96 ms)
//   FIG 0/1   sub-channel organisation, short form, all sub-channels in turn
//   FIG 0/2   services and their components, all services in turn
//   FIG 0/3   packet mode of every packet-mode component (wide layout)
//   FIG 0/8   global definition of every component (SCIdS)
//   FIG 0/13  user applications: one per component (wide layout)
//   FIG 0/17  programme type of every service
//   FIG 1/0   ensemble label
//   FIG 1/1   programme service labels
//   FIG 1/4   labels of the secondary components (classic), of the first
//             packet-mode component of every service (wide)
// The multiplex configuration (0/1, 0/2, 0/3) fills most FIBs and comes
// round fastest; service information (0/8, 0/13, 0/17) fills one FIB in
// four and the labels one FIB in six, as a multiplexer schedules them.
// Every FIB carries a correct CRC, computed here bit by bit, so that the
// header needs nothing of the library (the tool tests use it too).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace generated {

struct EnsembleShape {
    unsigned services;             // 1 to 64 (classic), 1 to subChannels - 1 (wide)
    unsigned componentsPerService; // 0: the classic layout; 2 to 15: the wide one
    unsigned subChannels;          // wide layout: 2 to 64, audio ones included
};

// componentsPerService of the crowded layout (services and subChannels are
// then fixed at 60 and 64).
constexpr unsigned kCrowdedLayout = 100;

struct GeneratedEnsemble {
    unsigned services;
    unsigned components;   // component nodes the stream describes
    unsigned subChannels;
    unsigned fibsPerCycle; // FIBs until every FIG of the ensemble had gone out once
    std::vector<uint8_t> fic; // whole FIBs of 32 bytes
};

namespace detail {

constexpr unsigned kFibBytes = 32;
constexpr unsigned kDataBytes = 30; // the CRC follows
constexpr unsigned kMaxSubChannels = 64;
constexpr unsigned kCifCountModulus = 5000;
constexpr uint16_t kEId = 0xE1F0;
constexpr uint16_t kFirstSId = 0xC201;
constexpr uint16_t kFirstSCId = 0x101;

using Bytes = std::vector<uint8_t>;

// The FIB CRC of EN 300 401 (x^16 + x^12 + x^5 + 1, register preset to
// ones, complemented) over bytes 0-29, into bytes 30 and 31.
inline void StoreFibCrc(uint8_t *fib) {
    uint16_t reg = 0xFFFF;
    for (unsigned i = 0; i < 30; ++i) {
        reg = static_cast<uint16_t>(reg ^ (fib[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            reg = static_cast<uint16_t>(reg & 0x8000 ? (reg << 1) ^ 0x1021 : reg << 1);
    }
    reg = static_cast<uint16_t>(~reg);
    fib[30] = static_cast<uint8_t>(reg >> 8);
    fib[31] = static_cast<uint8_t>(reg);
}

// The entries of one FIG type and extension, sent in turn; cycles counts
// how often the last one has gone out. For the labels an entry is a whole
// FIG 1 data field, type field included.
struct Carousel {
    uint8_t type;      // 0 or 1
    uint8_t typeField; // byte 0 of the FIG data field
    std::vector<Bytes> entries;
    size_t next = 0;
    unsigned cycles = 0;
    unsigned fixedFigBytes = 0;
    bool Sent() const { return entries.empty() || cycles > 0; }
};

struct FibBuilder {
    uint8_t bytes[kFibBytes];
    unsigned pos = 0;
    unsigned Room() const { return kDataBytes - pos; }
};

// Packs as many of the carousel's next entries as fit into one FIG at the
// end of the FIB. False when not even one fits.
inline bool EmitFig(Carousel &c, FibBuilder &fib) {
    if (c.entries.empty()) return false;
    unsigned size = 2; // header and type field
    unsigned count = 0;
    if (c.fixedFigBytes) {
        for (size_t i = c.next; i < c.entries.size(); ++i) {
            const unsigned entry = static_cast<unsigned>(c.entries[i].size());
            if (count > 0 && size + entry > c.fixedFigBytes) break;
            size += entry;
            ++count;
        }
        if (size > fib.Room()) return false;
    } else {
    for (size_t i = c.next; count < c.entries.size(); i = (i + 1) % c.entries.size()) {
        const unsigned entry = static_cast<unsigned>(c.entries[i].size());
        if (size + entry > fib.Room() || size + entry - 1 > 31) break;
        size += entry;
        ++count;
    }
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

inline Bytes Label(const char *text, uint16_t charFlags) {
    Bytes b(18, ' ');
    std::memcpy(b.data(), text, std::strlen(text) < 16 ? std::strlen(text) : 16);
    b[16] = static_cast<uint8_t>(charFlags >> 8);
    b[17] = static_cast<uint8_t>(charFlags);
    return b;
}

inline Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes U16(unsigned v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

inline uint8_t B(unsigned v) { return static_cast<uint8_t>(v); }

// What the two layouts fill in; the schedule is shared.
struct Carousels {
    Carousel subCh{0, 0x01, {}};
    Carousel serviceOrg{0, 0x02, {}};
    Carousel packetMode{0, 0x03, {}};
    Carousel globalDef{0, 0x08, {}};
    Carousel userApps{0, 0x0D, {}};
    Carousel progType{0, 0x11, {}};
    // The labels are whole FIG 1 data fields, type field first, one per FIG.
    Carousel labels{1, 0, {}};
};

inline Bytes ServiceLabelFig(unsigned sid, unsigned position) {
    char text[17];
    std::snprintf(text, sizeof text, "Service %u", position + 1);
    return Concat(Bytes{0x01}, Concat(U16(sid), Label(text, 0xFF00)));
}

inline Bytes ComponentLabelFig(unsigned sid, unsigned scIdS, const char *text) {
    return Concat(Bytes{0x04, B(scIdS)}, Concat(U16(sid), Label(text, 0xF000)));
}

// Programme type: static, no language, no complementary code.
inline Bytes ProgTypeEntry(unsigned sid, unsigned position) {
    return Concat(U16(sid), Bytes{0x80, B(1 + position % 15)});
}

// Sub-channels, short form: table index 8, starting 13 CUs apart.
inline void AddSubChannels(Carousels &c, unsigned count) {
    for (unsigned s = 0; s < count; ++s) {
        const unsigned start = s * 13;
        c.subCh.entries.push_back(Bytes{B((s << 2) | (start >> 8)), B(start), 8});
    }
}

inline void FillClassic(Carousels &c, unsigned services, GeneratedEnsemble &out) {
    unsigned nextSubCh = 0;
    for (unsigned i = 0; i < services; ++i) {
        const unsigned sid = kFirstSId + i;
        const unsigned audioSubCh = nextSubCh++;
        // The data sub-channel only while the later services' audio
        // sub-channels remain free.
        const bool secondary = (i % 5 == 1) && nextSubCh + (services - i) <= kMaxSubChannels;
        const unsigned dataSubCh = secondary ? nextSubCh++ : 0;

        Bytes org = Concat(U16(sid), Bytes{B(secondary ? 2 : 1)});
        // TMId 0, ASCTy 63 (DAB+); SubChId, primary, no access control.
        org = Concat(org, Bytes{0x3F, B((audioSubCh << 2) | 0x02)});
        if (secondary) // TMId 1, DSCTy 5 (transparent data), secondary
            org = Concat(org, Bytes{B(0x40 | 5), B(dataSubCh << 2)});
        c.serviceOrg.entries.push_back(org);

        // Global definition, short form: SCIdS 0 for the audio, 1 for the data.
        c.globalDef.entries.push_back(Concat(U16(sid), Bytes{0x00, B(audioSubCh)}));
        if (secondary) c.globalDef.entries.push_back(Concat(U16(sid), Bytes{0x01, B(dataSubCh)}));

        c.progType.entries.push_back(ProgTypeEntry(sid, i));

        c.labels.entries.push_back(ServiceLabelFig(sid, i));
        if (secondary) {
            char text[17];
            std::snprintf(text, sizeof text, "Data %u", i + 1);
            c.labels.entries.push_back(ComponentLabelFig(sid, 1, text));
        }
    }
    AddSubChannels(c, nextSubCh);
    out.subChannels = nextSubCh;
    out.components = static_cast<unsigned>(c.globalDef.entries.size());
}

inline void FillWide(Carousels &c, const EnsembleShape &shape, GeneratedEnsemble &out) {
    const unsigned perService = shape.componentsPerService;
    const unsigned services = shape.services;
    const unsigned packetSubChannels = shape.subChannels - services;
    const bool fidc = perService >= 3;
    const unsigned packets = perService - 1 - (fidc ? 1 : 0);
    unsigned packetIndex = 0; // over the whole ensemble
    for (unsigned i = 0; i < services; ++i) {
        const unsigned sid = kFirstSId + i;
        // TMId 0, ASCTy 63 (DAB+), in sub-channel i, primary.
        Bytes org = Concat(U16(sid), Bytes{B(perService), 0x3F, B((i << 2) | 0x02)});
        c.globalDef.entries.push_back(Concat(U16(sid), Bytes{0x00, B(i)}));
        // Audio: one application with two bytes of data (X-PAD), as broadcast for slideshows.
        c.userApps.entries.push_back(Concat(U16(sid), Bytes{0x01, 0x00, B((2 << 5) | 2), 0x0C, 0x02}));
        if (fidc) {
            // TMId 2, DSCTy 1 (traffic), FIDCId i, secondary; global definition
            // short form with the MSC/FIC flag set.
            org = Concat(org, Bytes{B(0x80 | 1), B(i << 2)});
            c.globalDef.entries.push_back(Concat(U16(sid), Bytes{0x01, B(0x40 | i)}));
        }
        for (unsigned k = 0; k < packets; ++k, ++packetIndex) {
            const unsigned scId = kFirstSCId + packetIndex;
            const unsigned scIdS = (fidc ? 2 : 1) + k;
            const unsigned subChId = services + packetIndex % packetSubChannels;
            const unsigned address = 1 + packetIndex % 1023;
            // TMId 3: the 12-bit SCId across both bytes, secondary.
            org = Concat(org, Bytes{B(0xC0 | (scId >> 6)), B((scId & 0x3F) << 2)});
            // Packet mode: no SCCA, data groups, DSCTy 60 (MOT), sub-channel, address.
            c.packetMode.entries.push_back(
                Bytes{B(scId >> 4), B((scId & 0x0F) << 4), B(60), B((subChId << 2) | (address >> 8)), B(address)});
            // Global definition, long form: the SCId.
            c.globalDef.entries.push_back(Concat(U16(sid), Bytes{B(scIdS), B(0x80 | (scId >> 8)), B(scId)}));
            // One application without data (a journal).
            c.userApps.entries.push_back(Concat(U16(sid), Bytes{B((scIdS << 4) | 1), B(0x44 >> 3), B((0x44 & 7) << 5)}));
            if (k == 0) {
                char text[24];
                std::snprintf(text, sizeof text, "Packet %u", i + 1);
                c.labels.entries.push_back(ComponentLabelFig(sid, scIdS, text));
            }
        }
        c.serviceOrg.entries.push_back(org);
        c.progType.entries.push_back(ProgTypeEntry(sid, i));
        c.labels.entries.push_back(ServiceLabelFig(sid, i));
    }
    AddSubChannels(c, shape.subChannels);
    out.subChannels = shape.subChannels;
    out.components = services * perService;
}

inline void FillCrowded(Carousels &c, GeneratedEnsemble &out) {
    constexpr unsigned services = 60;
    constexpr unsigned subChannels = 64;
    constexpr unsigned packetSubChannels = subChannels - services;
    unsigned packetIndex = 0;
    for (unsigned i = 0; i < services; ++i) {
        const unsigned sid = kFirstSId + i;
        const unsigned packets = i % 6 == 0 ? 3 : 2;
        Bytes org = Concat(U16(sid), Bytes{B(1 + packets), 0x3F, B((i << 2) | 0x02)});
        c.globalDef.entries.push_back(Concat(U16(sid), Bytes{0x00, B(i)}));
        c.userApps.entries.push_back(Concat(U16(sid), Bytes{0x01, 0x00, B((2 << 5) | 2), 0x0C, 0x02}));
        for (unsigned k = 0; k < packets; ++k, ++packetIndex) {
            const unsigned scId = kFirstSCId + packetIndex;
            const unsigned scIdS = 1 + k;
            const unsigned subChId = services + packetIndex % packetSubChannels;
            const unsigned address = 1 + packetIndex % 1023;
            org = Concat(org, Bytes{B(0xC0 | (scId >> 6)), B((scId & 0x3F) << 2)});
            // Packet mode: no SCCA, data groups, DSCTy 60 (MOT), or 5
            // (transparent) for the third.
            c.packetMode.entries.push_back(Bytes{B(scId >> 4), B((scId & 0x0F) << 4), B(k == 2 ? 5 : 60),
                                                 B((subChId << 2) | (address >> 8)), B(address)});
            c.globalDef.entries.push_back(Concat(U16(sid), Bytes{B(scIdS), B(0x80 | (scId >> 8)), B(scId)}));
            // Slideshow (0x002) for the first, journal (0x044) for the others.
            const unsigned uaType = k == 0 ? 0x002 : 0x044;
            c.userApps.entries.push_back(
                Concat(U16(sid), Bytes{B((scIdS << 4) | 1), B(uaType >> 3), B((uaType & 7) << 5)}));
            char text[24];
            std::snprintf(text, sizeof text, "%s %u", k == 0 ? "Slides" : k == 1 ? "Journal" : "Data", i + 1);
            c.labels.entries.push_back(ComponentLabelFig(sid, scIdS, text));
        }
        c.serviceOrg.entries.push_back(org);
        c.progType.entries.push_back(ProgTypeEntry(sid, i));
        c.labels.entries.push_back(ServiceLabelFig(sid, i));
    }
    AddSubChannels(c, subChannels);
    for (Carousel *x : {&c.subCh, &c.serviceOrg, &c.packetMode, &c.globalDef, &c.userApps, &c.progType})
        x->fixedFigBytes = 24;
    out.services = services;
    out.subChannels = subChannels;
    out.components = services + packetIndex;
}

// Brings a shape into the ranges the layouts allow.
inline EnsembleShape Clamp(EnsembleShape shape) {
    if (shape.componentsPerService == kCrowdedLayout) return EnsembleShape{60, kCrowdedLayout, 64};
    if (shape.componentsPerService == 0) {
        if (shape.services < 1) shape.services = 1;
        if (shape.services > kMaxSubChannels) shape.services = kMaxSubChannels;
        return shape;
    }
    if (shape.componentsPerService < 2) shape.componentsPerService = 2;
    if (shape.componentsPerService > 15) shape.componentsPerService = 15;
    if (shape.subChannels < 2) shape.subChannels = 2;
    if (shape.subChannels > kMaxSubChannels) shape.subChannels = kMaxSubChannels;
    if (shape.services < 1) shape.services = 1;
    if (shape.services >= shape.subChannels) shape.services = shape.subChannels - 1;
    return shape;
}

} // namespace detail

// An ensemble of the shape as a stream of at least minFibs FIBs, a
// multiple of twelve, in which every FIG of the ensemble has gone out at
// least once.
inline GeneratedEnsemble GenerateEnsemble(EnsembleShape requested, unsigned minFibs) {
    using namespace detail;
    const EnsembleShape shape = Clamp(requested);
    GeneratedEnsemble out{};
    out.services = shape.services;

    Carousels c;
    c.labels.entries.push_back(Concat(Bytes{0x00}, Concat(U16(kEId), Label("Bench Ensemble", 0xFF00))));
    if (shape.componentsPerService == 0)
        FillClassic(c, shape.services, out);
    else if (shape.componentsPerService == kCrowdedLayout)
        FillCrowded(c, out);
    else
        FillWide(c, shape, out);
    // Labels one FIB in six, or in ten on the crowded layout's long carousel.
    const unsigned labelEvery = shape.componentsPerService == kCrowdedLayout ? 10 : 6;

    auto emitLabel = [&](FibBuilder &fib) {
        const Bytes &fig = c.labels.entries[c.labels.next];
        if (fib.Room() < fig.size() + 1) return false;
        fib.bytes[fib.pos++] = static_cast<uint8_t>((1 << 5) | fig.size());
        std::memcpy(fib.bytes + fib.pos, fig.data(), fig.size());
        fib.pos += static_cast<unsigned>(fig.size());
        if (++c.labels.next == c.labels.entries.size()) {
            c.labels.next = 0;
            ++c.labels.cycles;
        }
        return true;
    };
    // Multiplex configuration: FIG 0/1, 0/2 and (wide layout) 0/3 in turn
    // until the FIB is full, each FIB starting with the next of them after
    // the one the FIB before started with.
    std::vector<Carousel *> mci, si;
    for (Carousel *x : {&c.subCh, &c.serviceOrg, &c.packetMode})
        if (!x->entries.empty()) mci.push_back(x);
    // Service information: FIG 0/8, 0/17 and (wide layout) 0/13, the first
    // until it no longer fits, then the next; the first changes from one
    // such FIB to the next.
    for (Carousel *x : {&c.globalDef, &c.progType, &c.userApps})
        if (!x->entries.empty()) si.push_back(x);
    unsigned mciTurn = 0;
    auto fillMci = [&](FibBuilder &fib) {
        const size_t first = mciTurn++ % mci.size();
        for (bool sent = true; sent;) {
            sent = false;
            for (size_t j = 0; j < mci.size(); ++j) sent |= EmitFig(*mci[(first + j) % mci.size()], fib);
        }
    };
    auto fillSi = [&](FibBuilder &fib, unsigned turn) {
        const size_t first = turn % si.size();
        for (bool sent = true; sent;) {
            sent = false;
            for (size_t j = 0; j < si.size() && !sent; ++j) sent = EmitFig(*si[(first + j) % si.size()], fib);
        }
    };

    unsigned cif = 0;
    // Far more than any ensemble of 64 services needs for one cycle.
    const unsigned maxFibs = minFibs + 100000;
    for (unsigned k = 0; k < maxFibs; ++k) {
        const bool allSent = c.subCh.Sent() && c.serviceOrg.Sent() && c.packetMode.Sent() &&
                             c.globalDef.Sent() && c.userApps.Sent() && c.progType.Sent() && c.labels.Sent();
        if (allSent && !out.fibsPerCycle) out.fibsPerCycle = k;
        if (allSent && k >= minFibs && k % 12 == 0) break;

        FibBuilder fib;
        std::memset(fib.bytes, 0, sizeof fib.bytes);
        if (k % 12 == 0) { // ensemble information, every 96 ms
            const uint8_t fig00[6] = {0x05, 0x00, kEId >> 8, kEId & 0xFF, B((cif >> 8) & 0x1F), B(cif)};
            std::memcpy(fib.bytes, fig00, sizeof fig00);
            fib.pos = sizeof fig00;
            cif = (cif + 4) % kCifCountModulus;
        }
        if (k % 4 == 2) { // service information
            fillSi(fib, k / 4);
        } else if (k % labelEvery == labelEvery - 1) { // labels
            emitLabel(fib);
            fillMci(fib);
        } else {
            fillMci(fib);
        }
        if (fib.pos < kDataBytes) fib.bytes[fib.pos] = 0xFF; // end marker, zero padding behind
        StoreFibCrc(fib.bytes);
        out.fic.insert(out.fic.end(), fib.bytes, fib.bytes + kFibBytes);
    }
    return out;
}

// The classic layout with the given number of services (1 to 64).
inline GeneratedEnsemble GenerateEnsemble(unsigned services, unsigned minFibs) {
    return GenerateEnsemble(EnsembleShape{services, 0, 0}, minFibs);
}

// The wide ensemble of the benchmarks and tests: 64 sub-channels, 60
// services of 12 components each (audio, FIDC, ten packet-mode).
constexpr EnsembleShape kWide64x12{60, 12, 64};

// The crowded ensemble: 60 services, 190 components, the labels on a
// carousel of about 1900 FIBs.
constexpr EnsembleShape kCrowded60{60, kCrowdedLayout, 64};

// The generated ensembles the benchmarks report and the tests decode, by
// the names the reports use.
struct NamedEnsemble {
    const char *name;
    EnsembleShape shape;
};
constexpr NamedEnsemble kNamedEnsembles[] = {
    {"gen5", {5, 0, 0}}, {"gen20", {20, 0, 0}}, {"gen60", {60, 0, 0}}, {"gen64x12", kWide64x12}, {"crowded", kCrowded60}};

// The shape of a named ensemble, or null for a name not in the table.
inline const EnsembleShape *FindNamedEnsemble(const char *name) {
    for (const NamedEnsemble &e : kNamedEnsembles)
        if (std::strcmp(e.name, name) == 0) return &e.shape;
    return nullptr;
}

} // namespace generated
