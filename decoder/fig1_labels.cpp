// FIG type 1 decoders: ensemble (1/0), programme service (1/1), service
// component (1/4) and data service (1/5) labels. A FIG shorter than the
// layout of its extension is dropped whole.
//
// The found and not-found lines go to standard output. A label is 16 bytes
// without a terminator, hence "%.16s" on the entry's copy.
#include <cstdio>
#include <cstring>

#include "database/store.h"
#include "database/update.h"
#include "decoder/bitfield.h"
#include "decoder/fig_decoders.h"

namespace {

constexpr unsigned kLabelBytes = 16;

// Label at byte pos, the character flag field right behind it.
template <typename Entry>
void ReadLabel(Entry *entry, const uint8_t *data, unsigned pos) {
    std::memcpy(entry->Label, data + pos, kLabelBytes);
    entry->CharFlags = ReadU16(data + pos + kLabelBytes);
}

void PrintServiceResult(uint8_t result, int32_t sid, const uint8_t *label) {
    if (result == kLabelStored)
        std::printf(" Find label of SId=%d is %.16s\n", static_cast<int>(sid),
                    reinterpret_cast<const char *>(label));
    else if (result == kLabelNotFound)
        std::printf("Not find label of SId=%d\n", static_cast<int>(sid));
}

} // namespace

void DecodeFIG1_0(FigView fig, uint8_t charset) {
    EnsLabelEntry *entry = DataBase.EnsLabel;
    if (!DataBase.Mci || !entry || fig.len < 21) return;
    entry->Charset = charset;
    entry->EId = ReadU16(fig.data + 1);
    ReadLabel(entry, fig.data, 3);
    const uint8_t result = SetEnsembleLabel(DataBase.Mci, entry);
    if (result == kLabelStored)
        std::printf(" Find label of EId=%d is %.16s\n", static_cast<int>(entry->EId),
                    reinterpret_cast<const char *>(entry->Label));
    else if (result == kLabelNotFound)
        std::printf("Not find label of EId=%d\n", static_cast<int>(entry->EId));
}

void DecodeFIG1_1(FigView fig, uint8_t charset) {
    ServiceLabelEntry *entry = DataBase.ServiceLabel;
    if (!DataBase.Mci || !DataBase.ServiceListHead || !entry || fig.len < 21) return;
    entry->Charset = charset;
    entry->SId = ReadU16(fig.data + 1);
    ReadLabel(entry, fig.data, 3);
    PrintServiceResult(SetServiceLabel(DataBase.ServiceListHead, entry), entry->SId, entry->Label);
}

void DecodeFIG1_4(FigView fig, uint8_t charset) {
    CompLabelEntry *entry = DataBase.CompLabel;
    if (!DataBase.Mci || !DataBase.ServiceListHead || !entry || fig.len < 2) return;
    const uint8_t pd = fig.data[1] >> 7;
    const unsigned sidBytes = SIdBytes(pd);
    const unsigned labelPos = 2 + sidBytes;
    if (fig.len < labelPos + kLabelBytes + 2) return; // 22 with P/D 0, 24 with P/D 1
    entry->Charset = charset;
    entry->PDFlag = pd;
    entry->SCIdS = fig.data[1] & 0x0F;
    entry->SId = ReadSId(fig.data + 2, pd);
    ReadLabel(entry, fig.data, labelPos);
    // A 32-bit SId with its top bit set prints as a negative number.
    PrintServiceResult(SetComponentLabel(DataBase.ServiceListHead, entry),
                       static_cast<int32_t>(entry->SId), entry->Label);
}

void DecodeFIG1_5(FigView fig, uint8_t charset) {
    DataServiceLabelEntry *entry = DataBase.DataServiceLabel;
    if (!DataBase.Mci || !DataBase.ServiceListHead || !entry || fig.len < 23) return;
    entry->Charset = charset;
    entry->SId = ReadU32(fig.data + 1);
    ReadLabel(entry, fig.data, 5);
    SetDataServiceLabel(DataBase.ServiceListHead, entry);
}
