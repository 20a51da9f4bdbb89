// FIG type 0 decoders of the service information: country and LTO (0/9),
// date and time (0/10), user applications (0/13), programme number (0/16),
// programme type (0/17), announcement support (0/18) and switching (0/19),
// and FIC re-direction (0/31). Clauses are those of EN 300 401 V1.4.1.
//
// Fixed fields and entries are tested whole against the FIG data field
// before anything is written; what does not fit is dropped and the FIG
// ends there. The fields are then read in the order of the FIG's table.
#include <cstring>

#include "database/changes.h"
#include "database/store.h"
#include "database/update.h"
#include "decoder/bitfield.h"
#include "decoder/fig_decoders.h"
#include "trace/debug_trace.h"

namespace {

constexpr int kRegionRecords = sizeof(MCI::Regions) / sizeof(MCI::Regions[0]);

} // namespace

// Country, LTO and international table, clause 8.1.3.2. Written straight
// into the root record:
//   extended field flag 1 | LTO unique 1 | ensemble LTO 6 | ensemble ECC 8 |
//   international table id 8 | region sub-fields (with the flag only):
//     number of services 2 | LTO 6 | ECC 8 (P/D 0 only) | SIds, 16 or 32 bits each
// Records beyond the last sub-field written, and SId slots beyond its count,
// keep what they held.
void DecodeFIG0_9(FigView fig, uint8_t pd) {
    MCI *mci = DataBase.Mci;
    FigCursor c = FigCursor::At(fig, 1);
    if (!c.Has(3)) return;
    DbStore(mci->CountryValid, 1);
    DbStore(mci->CountryPD, pd);
    DbStore(mci->ExtFlag, c.Bits(1));
    DbStore(mci->LTOUnique, c.Bits(1));
    DbStore(mci->EnsLTO, c.Bits(6));
    DbStore(mci->EnsECC, c.U8());
    DbStore(mci->InterTableId, c.U8());
    if (!mci->ExtFlag) return;

    for (int f = 0; f < kRegionRecords && c.More(); ++f) {
        const uint8_t numServices = c.pos[0] >> 6;
        if (!c.Has(pd ? 1u + 4u * numServices : 2u + 2u * numServices)) return;
        RegionLTO &region = mci->Regions[f];
        DbStore(region.Valid, 1);
        DbStore(region.NumServices, c.Bits(2));
        DbStore(region.LTO, c.Bits(6));
        if (!pd) DbStore(region.ECC, c.U8());
        for (unsigned m = 0; m < numServices; ++m) DbStore(region.SIds[m], c.SId(pd));
    }
}

// Date and time, clause 8.1.3.1. Written straight into the root record:
//   reserved 1 | MJD 17 | LSI 1 | confidence indicator 1 | UTC flag 1 |
//   hours 5 | minutes 6 | long form (UTC flag 1) only: seconds 6 | milliseconds 10
// The short form puts seconds and milliseconds back to 0. These fields
// are written by this decoder only, which is never skipped as a repeat,
// and read by no other: their writes leave the records' generation alone,
// so the time ticking on does not make every other FIG count as new.
void DecodeFIG0_10(FigView fig, uint8_t) {
    MCI *mci = DataBase.Mci;
    FigCursor c = FigCursor::At(fig, 1);
    if (!c.Has(4)) return;
    const uint8_t utcFlag = (c.pos[2] >> 3) & 1;
    if (utcFlag && !c.Has(6)) return; // the long form without its seconds
    mci->DateTimeValid = 1;
    c.Bits(1);
    mci->MJD = c.Bits(17);
    mci->LSI = static_cast<uint8_t>(c.Bits(1));
    mci->ConfInd = static_cast<uint8_t>(c.Bits(1));
    mci->UTCFlag = static_cast<uint8_t>(c.Bits(1));
    mci->Hours = static_cast<uint8_t>(c.Bits(5));
    mci->Minutes = static_cast<uint8_t>(c.Bits(6));
    mci->Seconds = utcFlag ? static_cast<uint8_t>(c.Bits(6)) : 0;
    mci->Milliseconds = utcFlag ? c.Bits(10) : 0;
}

namespace {

// True when the n user applications of FIG 0/13 from the cursor on lie
// inside the data field, each whole with its data.
bool UserAppsFit(FigCursor c, unsigned n) {
    for (unsigned m = 0; m < n; ++m) {
        if (!c.Has(2)) return false;
        const unsigned dataLen = c.pos[1] & 0x1F;
        if (!c.Has(2 + dataLen)) return false;
        c.Skip(2 + dataLen);
    }
    return true;
}

} // namespace

// User application information, clause 6.3.6. Entry:
//   SId 16 or 32 (P/D) | SCIdS 4 | number of user applications 4 | each:
//     user application type 11 | data length 5 | data
// The entry is cleared after every update, as ClearUserAppEntry clears it.
void DecodeFIG0_13(FigView fig, uint8_t pd) {
    UserAppEntry *entry = DataBase.UserAppInfo;
    const unsigned sidBytes = SIdBytes(pd);
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(sidBytes + 1)) return;
        const uint8_t numApps = c.pos[sidBytes] & 0x0F; // at most 15, the entry's slots
        FigCursor apps = c;
        apps.Skip(sidBytes + 1);
        if (!UserAppsFit(apps, numApps)) return;

        entry->SId = c.SId(pd);
        entry->SCIdS = static_cast<uint8_t>(c.Bits(4));
        entry->NumUserApps = static_cast<uint8_t>(c.Bits(4));
        for (unsigned m = 0; m < numApps; ++m) {
            UserApp &app = entry->UserApps[m];
            app.UAType = static_cast<uint16_t>(c.Bits(11));
            const unsigned dataLen = c.Bits(5);
            // UAData holds 23 bytes, more than an application inside a FIB can carry.
            const unsigned kept = dataLen < sizeof(app.UAData) ? dataLen : sizeof(app.UAData);
            app.UADataLen = static_cast<uint8_t>(kept);
            std::memcpy(app.UAData, c.pos, kept);
            c.Skip(dataLen);
        }
        UpdateUserApp(ServiceList(), entry);
        // What ClearUserAppEntry leaves: the records behind the first numApps
        // hold zeros already, since every entry clears those it wrote.
        entry->SId = 0;
        entry->SCIdS = 0;
        entry->NumUserApps = 0;
        for (unsigned m = 0; m < numApps; ++m) {
            entry->UserApps[m].UAType = 0;
            entry->UserApps[m].UADataLen = 0;
        }
    }
}

// Programme number, clause 8.1.4. Entry of 9 bytes:
//   SId 16 | PNum 16 | reserved 6 | continuation flag 1 | update flag 1 |
//   new SId 16 | new PNum 16 (read whatever the update flag says)
// The entry is also kept as received, with the FIG's type field byte.
void DecodeFIG0_16(FigView fig, uint8_t) {
    constexpr unsigned kSize = sizeof(ProgNumEntry::Raw);
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(kSize)) return;
        ProgNumEntry e;
        std::memcpy(e.Raw, c.pos, kSize);
        e.FigHeader = fig.data[0];
        e.SId = c.U16();
        e.PNum = c.U16();
        c.Bits(6);
        e.ContinuationFlag = static_cast<uint8_t>(c.Bits(1));
        e.UpdateFlag = static_cast<uint8_t>(c.Bits(1));
        e.NewSId = c.U16();
        e.NewPNum = c.U16();
        *DataBase.ProgNum = e;
        UpdateProgNum(ServiceList(), &e);
    }
}

// Programme type, clause 8.1.5. Entry of 4 to 6 bytes:
//   SId 16 | S/D 1 | P/S 1 | L flag 1 | CC flag 1 | reserved 4 |
//   language 8 (L flag only) | reserved 3 | international code 5 |
//   complementary code 8 (CC flag only, all eight bits kept)
// An absent language or complementary code is stored as 0xFF. The entry
// is also kept as received, in the first bytes of Raw; the bytes behind it
// keep what an earlier, longer entry left there.
void DecodeFIG0_17(FigView fig, uint8_t) {
    ProgTypeEntry *entry = DataBase.ProgType;
    // An entry of 4 or 5 bytes stores Raw's bytes 4 and 5 as earlier entries
    // left them. When this FIG leaves them other than it found them, its
    // repeat could store other bytes, and FIGs applied earlier could too.
    uint8_t carried[2];
    std::memcpy(carried, entry->Raw + 4, sizeof carried);
    DbBeginFigKeys();
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(4)) break;
        const uint8_t lFlag = (c.pos[2] >> 5) & 1;
        const uint8_t ccFlag = (c.pos[2] >> 4) & 1;
        const unsigned size = 4u + lFlag + ccFlag;
        if (!c.Has(size)) break; // the rest of the FIG is dropped

        std::memcpy(entry->Raw, c.pos, size);
        entry->FigHeader = fig.data[0];
        entry->SId = c.U16();
        entry->SDFlag = static_cast<uint8_t>(c.Bits(1));
        entry->PSFlag = static_cast<uint8_t>(c.Bits(1));
        entry->LFlag = static_cast<uint8_t>(c.Bits(1));
        entry->CCFlag = static_cast<uint8_t>(c.Bits(1));
        c.Bits(4);
        entry->Language = lFlag ? c.U8() : 0xFF;
        c.Bits(3);
        entry->IntCode = static_cast<uint8_t>(c.Bits(5));
        entry->CompCode = ccFlag ? c.U8() : 0xFF;
        DbNoteFigKey(DbSIdKey(entry->SId));
        UpdateProgType(ServiceList(), entry);
    }
    if (std::memcmp(carried, entry->Raw + 4, sizeof carried) != 0) {
        // What every kept FIG 0/17 would store from here on, whatever its keys.
        DbRecordsChanged();
        DbKindTouched(kDbKeySId);
        DbRepeatUnsafe();
    }
}

// Announcement support, clause 8.1.6.1. Entry of 5 bytes and the cluster ids:
//   SId 16 | announcement support flags 16 | reserved 3 | number of clusters 5 |
//   cluster ids, 8 bits each
// The entry is also kept as received, with the FIG's type field byte.
void DecodeFIG0_18(FigView fig, uint8_t) {
    AnnSupportEntry *entry = DataBase.AnnSupport;
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(5)) return;
        const uint8_t numClusters = c.pos[4] & 0x1F;
        const unsigned size = 5u + numClusters;
        if (!c.Has(size)) return;

        // A FIG inside a FIB carries at most 23 cluster ids; a longer view
        // is cut to the slots so that the count never exceeds them.
        const uint8_t kept = numClusters < kMaxClusterIds ? numClusters : kMaxClusterIds;
        std::memcpy(entry->Raw, c.pos, size < sizeof(entry->Raw) ? size : sizeof(entry->Raw));
        entry->FigHeader = fig.data[0];
        entry->SId = c.U16();
        entry->ASuFlags = c.U16();
        c.Bits(3);
        c.Bits(5);
        entry->NumClusters = kept;
        std::memcpy(entry->ClusterIds, c.pos, kept);
        c.Skip(numClusters);
        UpdateAnnSupport(ServiceList(), entry);
    }
}

// Announcement switching, clause 8.1.6.2. Entry of 4 or 5 bytes:
//   cluster id 8 | announcement switching flags 16 | new flag 1 | region flag 1 |
//   SubChId 6 | region (region flag only): reserved 2, lower region id 6
// Without the region flag RegionId is 0.
void DecodeFIG0_19(FigView fig, uint8_t) {
    for (FigCursor c = FigCursor::At(fig, 1); c.More();) {
        if (!c.Has(4)) return;
        const uint8_t regionFlag = (c.pos[3] >> 6) & 1;
        if (!c.Has(4u + regionFlag)) return;

        AnnSwitchEntry e;
        e.ClusterId = c.U8();
        e.ASwFlags = c.U16();
        e.NewFlag = static_cast<uint8_t>(c.Bits(1));
        e.RegionFlag = static_cast<uint8_t>(c.Bits(1));
        e.SubChId = static_cast<uint8_t>(c.Bits(6));
        e.RegionId = 0;
        if (regionFlag) {
            c.Bits(2);
            e.RegionId = static_cast<uint8_t>(c.Bits(6));
        }
        *DataBase.AnnSwitchInfo = e;
        UpdateAnnSwitch(ServiceList(), &e);
    }
}

// FIC re-direction (FIG 0/31): nothing is stored, the six bytes of
// re-direction flags are traced.
void DecodeFIG0_31(FigView fig, uint8_t) {
    FigCursor c = FigCursor::At(fig, 1);
    if (!c.Has(6)) return;
    const uint8_t *b = c.pos;
    if (!(b[0] | b[1] | b[2] | b[3] | b[4] | b[5])) {
        DebugTrace(" AIC Re-Direction Exist and ChgOrg Happened !!!\n");
        return;
    }
    DebugTrace(" AIC Re-Direction Exist and ChgOrg does NOT Happened !!!\n");
    DebugTrace(" BYTE0 =%d BYTE1=%d BYTE2=%d BYTE3=%d BYTE4=%d BYTE5=%d", b[0], b[1], b[2], b[3],
               b[4], b[5]);
}
