// FIG type 1 decoders: ensemble (1/0), programme service (1/1), service
// component (1/4) and data service (1/5) labels. A FIG shorter than the
// layout of its extension is dropped whole. Clauses are those of
// EN 300 401 V1.4.1.
//
// The found and not-found lines go to standard output, as printf would
// write " Find label of SId=%d is %.16s\n" and "Not find label of SId=%d\n"
// (a label is 16 bytes without a terminator), put together here and
// written at once: a cold run prints one for every label it stores.
#include <cstdio>
#include <cstring>

#include "database/changes.h"
#include "database/store.h"
#include "database/update.h"
#include "decoder/bitfield.h"
#include "decoder/fig_decoders.h"

namespace {

constexpr unsigned kLabelBytes = 16;

// A line of at most 80 bytes, put together in place: the fixed parts
// copied whole, the number's digits from the right.
struct Line {
    char text[80];
    unsigned len = 0;
    template <size_t N>
    void Add(const char (&s)[N]) {
        std::memcpy(text + len, s, N - 1);
        len += N - 1;
    }
    // As %d: decimal, with a minus sign below zero.
    void AddInt(int32_t value) {
        uint32_t magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
            text[len++] = '-';
            magnitude = 0u - magnitude;
        }
        char digits[10];
        unsigned n = sizeof digits;
        do {
            digits[--n] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        std::memcpy(text + len, digits + n, sizeof digits - n);
        len += static_cast<unsigned>(sizeof digits - n);
    }
    // As %.16s: up to the first zero byte.
    void AddLabel(const uint8_t *label) {
        const void *zero = std::memchr(label, 0, kLabelBytes);
        const unsigned n = zero ? static_cast<unsigned>(static_cast<const uint8_t *>(zero) - label) : kLabelBytes;
        std::memcpy(text + len, label, kLabelBytes); // the bytes past n are cut off below
        len += n;
    }
    void Print() { std::fwrite(text, 1, len, stdout); }
};

// " Find label of SId=123 is Radio\n" or "Not find label of SId=123\n".
template <size_t N>
void PrintLabelLine(bool found, const char (&key)[N], int32_t id, const uint8_t *label) {
    Line line;
    if (found)
        line.Add(" Find label of ");
    else
        line.Add("Not find label of ");
    line.Add(key);
    line.AddInt(id);
    if (found) {
        line.Add(" is ");
        line.AddLabel(label);
    }
    line.Add("\n");
    line.Print();
}

// The label and, right behind it, the character flag field.
template <typename Entry>
void ReadLabel(Entry *entry, FigCursor &c) {
    std::memcpy(entry->Label, c.pos, kLabelBytes);
    c.Skip(kLabelBytes);
    entry->CharFlags = c.U16();
}

// A label FIG of a fixed layout: false when it is shorter than its `need`
// bytes behind the type field; else the entry takes the character set, the
// identifier (readId) and the label.
template <typename Entry, typename ReadId>
bool ReadLabelFig(FigView fig, unsigned need, Entry *entry, uint8_t charset, ReadId readId) {
    FigCursor c = FigCursor::At(fig, 1);
    if (!c.Has(need)) return false;
    entry->Charset = charset;
    readId(*entry, c);
    ReadLabel(entry, c);
    return true;
}

// The line of a label stored or of one whose owner is not known yet.
template <size_t N>
void PrintLabelResult(uint8_t result, const char (&key)[N], int32_t id, const uint8_t *label) {
    if (result == kLabelNotFound) DbRepeatUnsafe(); // a repeat would print again
    if (result == kLabelStored || result == kLabelNotFound) PrintLabelLine(result == kLabelStored, key, id, label);
}

} // namespace

// Ensemble label, clause 8.1.14.1: EId 16 | label 16 bytes | character flags 16.
void DecodeFIG1_0(FigView fig, uint8_t charset) {
    EnsLabelEntry *entry = DataBase.EnsLabel;
    if (!ReadLabelFig(fig, 20, entry, charset, [](EnsLabelEntry &e, FigCursor &c) { e.EId = c.U16(); })) return;
    PrintLabelResult(SetEnsembleLabel(DataBase.Mci, entry), "EId=", entry->EId, entry->Label);
}

// Programme service label, clause 8.1.14.2: SId 16 | label 16 bytes |
// character flags 16.
void DecodeFIG1_1(FigView fig, uint8_t charset) {
    ServiceLabelEntry *entry = DataBase.ServiceLabel;
    if (!ReadLabelFig(fig, 20, entry, charset, [](ServiceLabelEntry &e, FigCursor &c) { e.SId = c.U16(); })) return;
    PrintLabelResult(SetServiceLabel(ServiceList(), entry), "SId=", entry->SId, entry->Label);
}

// Service component label, clause 8.1.14.3: P/D 1 | reserved 3 | SCIdS 4 |
// SId 16 or 32 (P/D) | label 16 bytes | character flags 16.
void DecodeFIG1_4(FigView fig, uint8_t charset) {
    FigCursor c = FigCursor::At(fig, 1);
    if (!c.Has(1)) return;
    const uint8_t pd = c.pos[0] >> 7;
    if (!c.Has(1 + SIdBytes(pd) + kLabelBytes + 2)) return; // len 22 with P/D 0, 24 with P/D 1
    CompLabelEntry *entry = DataBase.CompLabel;
    entry->Charset = charset;
    entry->PDFlag = static_cast<uint8_t>(c.Bits(1));
    c.Bits(3);
    entry->SCIdS = static_cast<uint8_t>(c.Bits(4));
    entry->SId = c.SId(pd);
    ReadLabel(entry, c);
    // A 32-bit SId with its top bit set prints as a negative number.
    PrintLabelResult(SetComponentLabel(ServiceList(), entry), "SId=", static_cast<int32_t>(entry->SId),
                     entry->Label);
}

// Data service label, clause 8.1.14.4: SId 32 | label 16 bytes | character
// flags 16. Prints nothing.
void DecodeFIG1_5(FigView fig, uint8_t charset) {
    DataServiceLabelEntry *entry = DataBase.DataServiceLabel;
    if (!ReadLabelFig(fig, 22, entry, charset, [](DataServiceLabelEntry &e, FigCursor &c) { e.SId = c.U32(); }))
        return;
    SetDataServiceLabel(ServiceList(), entry);
}
