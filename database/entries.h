// Entry records: one scratch record per decoded FIG type and extension.
// A decoder fills one entry of its FIG into its record and hands it to one
// database operation. Internal: only order, width and meaning are fixed.
#pragma once

#include <cstdint>

#include "enscan.h"

constexpr int kMaxUserAppsInEntry = 15;  // 4-bit count
constexpr int kMaxUserAppsInNode = 6;    // UserApps slots of a component node
constexpr int kMaxUADataLen = 23;        // UAData bytes
constexpr int kMaxClusterIds = 23;       // ClusterIds / AnnSwitches slots
constexpr int kProgTypeRawSize = 28;
constexpr int kAnnSupportRawNodeSize = 29;

struct EnsembleEntry {       // FIG 0/0
    uint16_t EId;
};

struct SubChOrgEntry {       // FIG 0/1
    uint8_t SubChId;
    uint16_t StartAddr;
    uint8_t SubChForm;
    uint8_t OptProtLevel;
    uint8_t TableIndex;
    uint16_t SubChSize;
};

struct ServiceOrgEntry {     // FIG 0/2
    uint16_t SCId;
    uint32_t SId;
    uint8_t NumSCs;
    uint8_t TMId;
    uint8_t PSFlag;
    uint8_t CAFlag;
    uint8_t SubChId;
    uint8_t DSCTy;
    uint8_t ASCTy;
    uint8_t FIDCId;
};

struct PacketModeEntry {     // FIG 0/3
    uint16_t SCId;
    uint8_t SCCAFlag;
    uint8_t DGFlag;
    uint8_t DSCTy;
    uint8_t SubChId;
    uint16_t PacketAddr;
    uint16_t SCCA;
};

struct LanguageEntry {       // FIG 0/5
    uint8_t LSFlag;          // 0 short form, 1 long form
    uint8_t MscFicFlag;      // short form: 0 MSC sub-channel, 1 FIDC
    uint8_t SubChId;         // SubChId, or FIDCId when MscFicFlag is 1
    uint16_t SCId;           // long form
    uint8_t Language;
};

struct GlobalDefEntry {      // FIG 0/8
    uint32_t SId;
    uint8_t ExtFlag;
    uint8_t SCIdS;
    uint8_t LSFlag;
    uint8_t MscFicFlag;
    uint8_t SubChId;         // SubChId, or FIDCId when MscFicFlag is 1
    uint16_t SCId;           // long form
};

struct UserAppEntry {        // FIG 0/13
    uint32_t SId;
    uint8_t SCIdS;
    uint8_t NumUserApps;     // 0-15
    UserApp UserApps[kMaxUserAppsInEntry];
};

struct FECEntry {            // FIG 0/14
    uint8_t SubChId;
    uint8_t FECScheme;
};

struct ProgNumEntry {        // FIG 0/16
    uint16_t SId;
    uint16_t PNum;
    uint8_t ContinuationFlag;
    uint8_t UpdateFlag;
    uint16_t NewSId;
    uint16_t NewPNum;
    uint8_t FigHeader;       // the FIG's type 0 field byte
    uint8_t Raw[9];          // the entry as received
};

struct ProgTypeEntry {       // FIG 0/17
    uint16_t SId;
    uint8_t SDFlag;
    uint8_t PSFlag;
    uint8_t LFlag;
    uint8_t CCFlag;
    uint8_t Language;        // 0xFF when absent
    uint8_t IntCode;
    uint8_t CompCode;        // 0xFF when absent
    uint8_t FigHeader;
    uint8_t Raw[kProgTypeRawSize]; // the entry's 4 to 6 bytes as received
};

struct AnnSupportEntry {     // FIG 0/18
    uint16_t SId;
    uint16_t ASuFlags;
    uint8_t NumClusters;
    uint8_t ClusterIds[kMaxClusterIds];
    uint8_t FigHeader;
    uint8_t Raw[213];        // the entry's NumClusters + 5 bytes as received
};

struct AnnSwitchEntry {      // FIG 0/19
    uint8_t ClusterId;
    uint16_t ASwFlags;
    uint8_t NewFlag;
    uint8_t RegionFlag;
    uint8_t SubChId;
    uint8_t RegionId;
};

struct EnsLabelEntry {       // FIG 1/0
    uint8_t Charset;
    uint16_t EId;
    uint8_t Label[16];
    uint16_t CharFlags;
};

struct ServiceLabelEntry {   // FIG 1/1
    uint16_t SId;
    uint8_t Label[16];
    uint16_t CharFlags;
    uint8_t Charset;
};

struct CompLabelEntry {      // FIG 1/4
    uint8_t PDFlag;
    uint32_t SId;
    uint8_t SCIdS;
    uint8_t Label[16];
    uint16_t CharFlags;
    uint8_t Charset;
};

struct DataServiceLabelEntry { // FIG 1/5
    uint32_t SId;
    uint8_t Label[16];
    uint16_t CharFlags;
    uint8_t Charset;
};
