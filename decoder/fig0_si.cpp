// FIG type 0 decoders of the service information: country and LTO (0/9),
// date and time (0/10), user applications (0/13), programme number (0/16),
// programme type (0/17), announcement support (0/18) and switching (0/19),
// and FIC re-direction (0/31).
//
// Fixed fields and entries are bounds-checked whole before anything is
// written; what does not fit in the FIG data field is dropped and the FIG
// ends there.
#include <cstring>

#include "database/store.h"
#include "database/update.h"
#include "decoder/bitfield.h"
#include "decoder/fig_decoders.h"
#include "trace/debug_trace.h"

namespace {

ServiceNode *ServiceList() {
    return DataBase.Mci ? DataBase.ServiceListHead : nullptr;
}

constexpr int kRegionRecords = sizeof(MCI::Regions) / sizeof(MCI::Regions[0]);

} // namespace

void DecodeFIG0_9(FigView fig, uint8_t pd) {
    MCI *mci = DataBase.Mci;
    if (!mci || !FigHasBytes(fig, 1, 3)) return;
    const uint8_t *d = fig.data;
    mci->CountryValid = 1;
    mci->CountryPD = pd;
    mci->ExtFlag = d[1] >> 7;
    mci->LTOUnique = (d[1] >> 6) & 1;
    mci->EnsLTO = d[1] & 0x3F;
    mci->EnsECC = d[2];
    mci->InterTableId = d[3];
    if (!mci->ExtFlag) return;

    // Sub-fields from byte 4 on; records beyond the last one written, and
    // SId slots beyond its count, keep what they held.
    unsigned p = 4;
    for (int f = 0; f < kRegionRecords && p < fig.len; ++f) {
        const uint8_t numServices = d[p] >> 6;
        const unsigned size = pd ? 1u + 4u * numServices : 2u + 2u * numServices;
        if (!FigHasBytes(fig, p, size)) return;
        RegionLTO &region = mci->Regions[f];
        region.Valid = 1;
        region.NumServices = numServices;
        region.LTO = d[p] & 0x3F;
        if (pd) {
            for (unsigned m = 0; m < numServices; ++m) region.SIds[m] = ReadU32(d + p + 1 + 4 * m);
        } else {
            region.ECC = d[p + 1];
            for (unsigned m = 0; m < numServices; ++m) region.SIds[m] = ReadU16(d + p + 2 + 2 * m);
        }
        p += size;
    }
}

void DecodeFIG0_10(FigView fig, uint8_t) {
    MCI *mci = DataBase.Mci;
    if (!mci || !FigHasBytes(fig, 1, 4)) return;
    const uint8_t *d = fig.data;
    const uint8_t utcFlag = (d[3] >> 3) & 1;
    if (utcFlag && !FigHasBytes(fig, 5, 2)) return; // long form without its seconds
    mci->DateTimeValid = 1;
    mci->MJD = ReadBits(fig, 9, 17); // bit 7 of byte 1 is reserved
    mci->LSI = (d[3] >> 5) & 1;
    mci->ConfInd = (d[3] >> 4) & 1;
    mci->UTCFlag = utcFlag;
    mci->Hours = static_cast<uint8_t>(ReadBits(fig, 29, 5));
    mci->Minutes = d[4] & 0x3F;
    mci->Seconds = 0;
    mci->Milliseconds = 0;
    if (utcFlag) {
        mci->Seconds = d[5] >> 2;
        mci->Milliseconds = ReadBits(fig, 46, 10);
    }
}

namespace {

// End of the user application list of FIG 0/13 that starts at q, or 0
// when an application reaches past the FIG data field.
unsigned UserAppsEnd(FigView fig, unsigned q, unsigned count) {
    for (unsigned m = 0; m < count; ++m) {
        if (!FigHasBytes(fig, q, 2)) return 0;
        q += 2u + (fig.data[q + 1] & 0x1F);
    }
    return q <= fig.len ? q : 0;
}

} // namespace

void DecodeFIG0_13(FigView fig, uint8_t pd) {
    ServiceNode *head = ServiceList();
    UserAppEntry *entry = DataBase.UserAppInfo;
    if (!head || !entry) return;
    const unsigned sidBytes = SIdBytes(pd);
    for (unsigned p = 1; p < fig.len;) {
        unsigned q = p + sidBytes;
        if (!FigHasBytes(fig, q, 1)) return;
        const uint8_t numApps = fig.data[q] & 0x0F; // at most 15, the entry's slots
        const unsigned end = UserAppsEnd(fig, q + 1, numApps);
        if (!end) return;

        entry->SId = ReadSId(fig.data + p, pd);
        entry->SCIdS = fig.data[q] >> 4;
        entry->NumUserApps = numApps;
        ++q;
        for (unsigned m = 0; m < numApps; ++m) {
            UserApp &app = entry->UserApps[m];
            const unsigned dataLen = fig.data[q + 1] & 0x1F;
            // Inside the view: UserAppsEnd has checked bytes q and q + 1.
            app.UAType = static_cast<uint16_t>((fig.data[q] << 3) | (fig.data[q + 1] >> 5));
            // UAData holds 23 bytes, more than an application inside a FIB can carry.
            const unsigned kept = dataLen < sizeof(app.UAData) ? dataLen : sizeof(app.UAData);
            app.UADataLen = static_cast<uint8_t>(kept);
            std::memcpy(app.UAData, fig.data + q + 2, kept);
            q += 2 + dataLen;
        }
        UpdateUserApp(head, entry);
        ClearUserAppEntry(entry);
        p = end;
    }
}

void DecodeFIG0_16(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    ProgNumEntry *entry = DataBase.ProgNum;
    if (!head || !entry) return;
    constexpr unsigned kSize = sizeof(entry->Raw);
    for (unsigned p = 1; p < fig.len; p += kSize) {
        if (!FigHasBytes(fig, p, kSize)) return;
        const uint8_t *e = fig.data + p;
        entry->SId = ReadU16(e);
        entry->PNum = ReadU16(e + 2);
        entry->ContinuationFlag = (e[4] >> 1) & 1;
        entry->UpdateFlag = e[4] & 1;
        entry->NewSId = ReadU16(e + 5); // read whatever the update flag says
        entry->NewPNum = ReadU16(e + 7);
        entry->FigHeader = fig.data[0];
        std::memcpy(entry->Raw, e, kSize);
        UpdateProgNum(head, entry);
    }
}

void DecodeFIG0_17(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    ProgTypeEntry *entry = DataBase.ProgType;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len;) {
        if (!FigHasBytes(fig, p, 4)) return;
        const uint8_t *e = fig.data + p;
        const uint8_t lFlag = (e[2] >> 5) & 1;
        const uint8_t ccFlag = (e[2] >> 4) & 1;
        const unsigned size = 4u + lFlag + ccFlag;
        if (!FigHasBytes(fig, p, size)) return;

        entry->SId = ReadU16(e);
        entry->SDFlag = e[2] >> 7;
        entry->PSFlag = (e[2] >> 6) & 1;
        entry->LFlag = lFlag;
        entry->CCFlag = ccFlag;
        entry->FigHeader = fig.data[0];
        unsigned r = 3;
        entry->Language = lFlag ? e[r++] : 0xFF;
        entry->IntCode = e[r++] & 0x1F;
        entry->CompCode = ccFlag ? e[r] : 0xFF; // all eight bits kept
        std::memcpy(entry->Raw, e, size);
        UpdateProgType(head, entry);
        p += size;
    }
}

void DecodeFIG0_18(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    AnnSupportEntry *entry = DataBase.AnnSupport;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len;) {
        if (!FigHasBytes(fig, p, 5)) return;
        const uint8_t *e = fig.data + p;
        const uint8_t numClusters = e[4] & 0x1F;
        const unsigned size = 5u + numClusters;
        if (!FigHasBytes(fig, p, size)) return;

        // A FIG inside a FIB carries at most 23 cluster ids; a longer view
        // is cut to the slots so that the count never exceeds them.
        const uint8_t kept = numClusters < kMaxClusterIds ? numClusters : kMaxClusterIds;
        entry->SId = ReadU16(e);
        entry->ASuFlags = ReadU16(e + 2);
        entry->NumClusters = kept;
        entry->FigHeader = fig.data[0];
        std::memcpy(entry->ClusterIds, e + 5, kept);
        std::memcpy(entry->Raw, e, size < sizeof(entry->Raw) ? size : sizeof(entry->Raw));
        UpdateAnnSupport(head, entry);
        p += size;
    }
}

void DecodeFIG0_19(FigView fig, uint8_t) {
    ServiceNode *head = ServiceList();
    AnnSwitchEntry *entry = DataBase.AnnSwitchInfo;
    if (!head || !entry) return;
    for (unsigned p = 1; p < fig.len;) {
        if (!FigHasBytes(fig, p, 4)) return;
        const uint8_t *e = fig.data + p;
        const uint8_t regionFlag = (e[3] >> 6) & 1;
        const unsigned size = 4u + regionFlag;
        if (!FigHasBytes(fig, p, size)) return;

        entry->ClusterId = e[0];
        entry->ASwFlags = ReadU16(e + 1);
        entry->NewFlag = e[3] >> 7;
        entry->RegionFlag = regionFlag;
        entry->SubChId = e[3] & 0x3F;
        entry->RegionId = regionFlag ? (e[4] & 0x3F) : 0;
        UpdateAnnSwitch(head, entry);
        p += size;
    }
}

void DecodeFIG0_31(FigView fig, uint8_t) {
    if (!DataBase.Mci || !FigHasBytes(fig, 1, 6)) return;
    const uint8_t *b = fig.data + 1;
    if (!(b[0] | b[1] | b[2] | b[3] | b[4] | b[5])) {
        DebugTrace(" AIC Re-Direction Exist and ChgOrg Happened !!!\n");
        return;
    }
    DebugTrace(" AIC Re-Direction Exist and ChgOrg does NOT Happened !!!\n");
    DebugTrace(" BYTE0 =%d BYTE1=%d BYTE2=%d BYTE3=%d BYTE4=%d BYTE5=%d", b[0], b[1], b[2], b[3],
               b[4], b[5]);
}
