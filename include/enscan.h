/*
 * enscan.h -- public interface of the enscan library.
 *
 * enscan decodes the Fast Information Channel (FIC) of a DAB broadcast
 * (EN 300 401) into the Multiplex Configuration Information (MCI): the
 * ensemble, its services and labels, every service component with its
 * sub-channel organisation, and the service information of FIG 0 and FIG 1.
 *
 * Sequence of use (from one application thread):
 *
 *   ENSCAN_Initialize();                       binds DEMODLIB.dll, creates the records
 *   ENSCAN_SetFICParseCnt(&count);             optional, after initialising
 *   ENSCAN_SetFICParseTOut(&timeoutMs);        optional, after initialising
 *   ENSCAN_StartFICParse();                    starts a parse run
 *   while ((rc = ENSCAN_GetMCI(&mci)) == 2)    poll; on Windows keep dispatching
 *       dispatch messages and wait;            this thread's messages: the timeout
 *                                              is a thread timer
 *   if (rc == 1) read *mci and its lists in place
 *   ENSCAN_StopFICParse();                     releases the services of the run
 *   ENSCAN_DeInitialize();                     releases every record
 *
 * All exported functions use the C calling convention (the caller removes
 * the arguments), are exported under undecorated names and return a 32-bit
 * int. The records below are owned by the library and read in place; on
 * 32-bit x86 their offsets and sizes are fixed and checked at compile time.
 * docs/records.md lists every field with its offset for other languages.
 *
 * The header compiles as C99 or later and as C++98 or later (strictly, with
 * -pedantic-errors; the layout checks included).
 */
#ifndef ENSCAN_H
#define ENSCAN_H

#include <stddef.h>
#include <stdint.h>

/* Version: one place, also used by the Windows version resource. */
#define ENSCAN_VERSION_MAJOR 1
#define ENSCAN_VERSION_MINOR 0
#define ENSCAN_VERSION_PATCH 0
#define ENSCAN_VERSION_STRING "1.0.0"
#define ENSCAN_VERSION_NUMBER \
    (ENSCAN_VERSION_MAJOR * 10000 + ENSCAN_VERSION_MINOR * 100 + ENSCAN_VERSION_PATCH)

/* Calling convention: cdecl on 32-bit Windows, the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define ENSCAN_CALL __cdecl
#else
#define ENSCAN_CALL
#endif

/* Export/import. Define ENSCAN_STATIC when linking the library's objects
 * directly (the project's own tests do). The DLL's exports come from
 * enscan.def, so building it needs no export attribute. */
#if defined(ENSCAN_STATIC) || defined(ENSCAN_BUILDING)
#if defined(__GNUC__) && !defined(_WIN32)
#define ENSCAN_API __attribute__((visibility("default")))
#else
#define ENSCAN_API
#endif
#elif defined(_WIN32)
#define ENSCAN_API __declspec(dllimport)
#elif defined(__GNUC__)
#define ENSCAN_API __attribute__((visibility("default")))
#else
#define ENSCAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of ENSCAN_GetMCI. */
#define ENSCAN_MCI_COMPLETE 1 /* the run completed: *mci is the root record */
#define ENSCAN_MCI_PENDING 2  /* no run since initialising, or still running */
#define ENSCAN_MCI_TIMEOUT 3  /* the run timed out: nothing is handed out */

struct ServiceNode;

/* One user application of a component (FIG 0/13). 26 bytes, 2-byte aligned. */
typedef struct UserApp {
    uint16_t UAType;    /* user application type, 11 bits */
    uint8_t UADataLen;  /* meaningful bytes in UAData, 0-23 */
    uint8_t UAData[23]; /* user application data as signalled */
} UserApp;

/* One sub-field of the FIG 0/9 extended field. 16 bytes. */
typedef struct RegionLTO {
    uint8_t Valid;       /* 1 when this sub-field was decoded */
    uint8_t NumServices; /* SIds in the sub-field, 0-3 */
    uint8_t LTO;         /* local time offset, 6 bits as broadcast */
    uint8_t ECC;         /* extended country code; only from a FIG 0/9 with P/D 0 */
    uint32_t SIds[3];    /* the first NumServices entries are the services */
} RegionLTO;

/* Announcement switching state of one cluster of one service (FIG 0/19). 8 bytes. */
typedef struct AnnSwitch {
    uint8_t Valid;      /* 1 once a FIG 0/19 for this cluster was stored here */
    uint8_t Reserved1;
    uint16_t ASwFlags;  /* announcement switching flags */
    uint8_t NewFlag;    /* new flag, 1 bit */
    uint8_t RegionFlag; /* region flag, 1 bit */
    uint8_t SubChId;    /* sub-channel carrying the announcement, 6 bits */
    uint8_t RegionId;   /* lower part of the region id, 6 bits; when RegionFlag is 1 */
} AnnSwitch;

/* MCI root record. 152 bytes; one per initialisation. */
typedef struct MCI {
    uint16_t EId;                /* ensemble identifier (FIG 0/0, latest wins) */
    uint8_t EnsLabelValid;       /* 1 once the ensemble label is stored (FIG 1/0) */
    uint8_t EnsLabel[16];        /* ensemble label, as broadcast, no terminator (FIG 1/0) */
    uint8_t Reserved13;          /* always 0: EnsLabel is followed by a zero byte */
    uint16_t EnsLabelCharFlags;  /* character flag field (FIG 1/0) */
    uint8_t EnsLabelCharset;     /* character set code in bits 7-4 (FIG 1/0) */
    uint8_t Reserved17;
    struct ServiceNode *ServiceList; /* service list head; its Next is the first service */
    uint8_t DateTimeValid;       /* 1 once a date and time was decoded (FIG 0/10) */
    uint8_t Reserved1D[3];
    uint32_t MJD;                /* Modified Julian Date, 17 bits (FIG 0/10) */
    uint8_t LSI;                 /* leap second indicator (FIG 0/10) */
    uint8_t ConfInd;             /* confidence indicator (FIG 0/10) */
    uint8_t UTCFlag;             /* 0 short form, 1 long form (FIG 0/10) */
    uint8_t Hours;               /* hours of UTC, 5 bits (FIG 0/10) */
    uint8_t Minutes;             /* minutes, 6 bits (FIG 0/10) */
    uint8_t Seconds;             /* seconds; 0 in the short form (FIG 0/10) */
    uint8_t Reserved2A[2];
    uint32_t Milliseconds;       /* milliseconds, 10 bits; 0 in the short form (FIG 0/10) */
    uint8_t CountryValid;        /* 1 once a FIG 0/9 was decoded */
    uint8_t CountryPD;           /* P/D flag of that FIG 0/9: SId width of Regions */
    uint8_t ExtFlag;             /* 1: the FIG 0/9 carried region sub-fields */
    uint8_t LTOUnique;           /* LTO unique flag (FIG 0/9) */
    uint8_t EnsLTO;              /* ensemble LTO: bit 5 sense, bits 4-0 half hours (FIG 0/9) */
    uint8_t EnsECC;              /* ensemble extended country code (FIG 0/9) */
    uint8_t InterTableId;        /* international table identifier (FIG 0/9) */
    uint8_t Reserved37;
    RegionLTO Regions[6];        /* FIG 0/9 sub-fields in the order received */
} MCI;

/* One service. 356 bytes. The service list head is a ServiceNode too. */
typedef struct ServiceNode {
    uint8_t PDFlag;              /* 0 programme service (16-bit SId), 1 data service (FIG 0/2) */
    uint8_t Reserved001[3];
    uint32_t SId;                /* service identifier, 16-bit ones zero-extended (FIG 0/2) */
    uint8_t NumSCs;              /* service components signalled, 4 bits (FIG 0/2) */
    uint8_t LabelValid;          /* 1 once a label is stored (FIG 1/1, FIG 1/5) */
    uint8_t Label[16];           /* service label, no terminator (FIG 1/1, FIG 1/5) */
    uint16_t LabelCharFlags;     /* character flag field (FIG 1/1, FIG 1/5) */
    uint8_t LabelCharset;        /* character set code in bits 7-4 (FIG 1/1, FIG 1/5) */
    uint8_t Reserved01D;
    uint8_t ProgNumValid;        /* 1 once a programme number is stored (FIG 0/16) */
    uint8_t Reserved01F;
    uint16_t PNSId;              /* SId of the FIG 0/16 entry */
    uint16_t PNum;               /* programme number: day 5, hour 5, minute 6 bits (FIG 0/16) */
    uint8_t ContinuationFlag;    /* continuation flag (FIG 0/16) */
    uint8_t UpdateFlag;          /* update flag (FIG 0/16) */
    uint16_t NewSId;             /* new SId (FIG 0/16) */
    uint16_t NewPNum;            /* new programme number (FIG 0/16) */
    uint8_t ProgNumFigHeader;    /* type 0 field byte of that FIG 0/16 */
    uint8_t ProgNumRaw[9];       /* the FIG 0/16 entry as received */
    uint8_t ProgTypeValid;       /* 1 once a programme type is stored (FIG 0/17) */
    uint8_t Reserved035;
    uint16_t PTySId;             /* SId of the FIG 0/17 entry */
    uint8_t SDFlag;              /* static/dynamic flag (FIG 0/17) */
    uint8_t PTyPSFlag;           /* primary/secondary flag (FIG 0/17) */
    uint8_t LFlag;               /* 1: a language is signalled (FIG 0/17) */
    uint8_t CCFlag;              /* 1: a complementary code is signalled (FIG 0/17) */
    uint8_t Language;            /* language; 0xFF when LFlag is 0 (FIG 0/17) */
    uint8_t IntCode;             /* international programme type, 5 bits (FIG 0/17) */
    uint8_t CompCode;            /* complementary code; 0xFF when CCFlag is 0 (FIG 0/17) */
    uint8_t ProgTypeFigHeader;   /* type 0 field byte of that FIG 0/17 */
    uint8_t ProgTypeRaw[28];     /* the FIG 0/17 entry as received, 4 to 6 bytes */
    uint8_t AnnSupportValid;     /* 1 once announcement support is stored (FIG 0/18) */
    uint8_t Reserved05D;
    uint16_t ASuSId;             /* SId of the FIG 0/18 entry */
    uint16_t ASuFlags;           /* announcement support flags (FIG 0/18) */
    uint8_t NumClusters;         /* cluster ids, 0-23 (FIG 0/18) */
    uint8_t ClusterIds[23];      /* cluster ids in the order received (FIG 0/18) */
    uint8_t AnnSupportFigHeader; /* type 0 field byte of that FIG 0/18 */
    uint8_t AnnSupportRaw[29];   /* the FIG 0/18 entry as received, NumClusters + 5 bytes */
    AnnSwitch AnnSwitches[23];   /* slot j: switching state of ClusterIds[j] (FIG 0/19) */
    struct ServiceNode *Next;    /* next service, or null */
    struct StmAudNode *StmAudList;   /* stream audio components (TMId 0), or null */
    struct StmDataNode *StmDataList; /* stream data components (TMId 1), or null */
    struct FIDCNode *FIDCList;       /* FIDC components (TMId 2), or null */
    struct SCNode *SCList;           /* packet-mode components (TMId 3), or null */
} ServiceNode;

/* Stream-mode audio component (TMId 0). 200 bytes. */
typedef struct StmAudNode {
    struct StmAudNode *Next;   /* next node of the list, or null */
    uint8_t LabelValid;        /* 1 once a component label is stored (FIG 1/4) */
    uint8_t Label[16];         /* component label, no terminator (FIG 1/4) */
    uint8_t Language;          /* language; 0 until signalled (FIG 0/5) */
    uint16_t LabelCharFlags;   /* character flag field (FIG 1/4) */
    uint8_t LabelCharset;      /* character set code in bits 7-4 (FIG 1/4) */
    uint8_t SCIdS;             /* component id within the service; 0 until FIG 0/8 */
    uint8_t ASCTy;             /* audio service component type, 6 bits (FIG 0/2) */
    uint8_t SubChId;           /* sub-channel, the node's key (FIG 0/2) */
    uint8_t PSFlag;            /* 1 primary, 0 secondary (FIG 0/2) */
    uint8_t CAFlag;            /* 1: access control applies (FIG 0/2) */
    uint16_t StartAddr;        /* start address in CUs, 10 bits (FIG 0/1) */
    uint8_t SubChForm;         /* 0 short form, 1 long form (FIG 0/1) */
    uint8_t OptProtLevel;      /* long form: option bits 4-2, level bits 1-0 (FIG 0/1) */
    uint8_t TableIndex;        /* short form: UEP table index, 6 bits (FIG 0/1) */
    uint8_t Reserved23;
    uint16_t SubChSize;        /* long form: size in CUs, 10 bits (FIG 0/1) */
    uint8_t Reserved26[2];
    uint8_t NumUserApps;       /* user applications signalled, 0-15 (FIG 0/13) */
    uint8_t Reserved29;
    UserApp UserApps[6];       /* the first min(NumUserApps, 6) (FIG 0/13) */
    uint8_t ReservedC6[2];
} StmAudNode;

/* Stream-mode data component (TMId 1). 200 bytes, laid out as StmAudNode. */
typedef struct StmDataNode {
    struct StmDataNode *Next;  /* next node of the list, or null */
    uint8_t LabelValid;        /* 1 once a component label is stored (FIG 1/4) */
    uint8_t Label[16];         /* component label, no terminator (FIG 1/4) */
    uint8_t Language;          /* language; 0 until signalled (FIG 0/5) */
    uint16_t LabelCharFlags;   /* character flag field (FIG 1/4) */
    uint8_t LabelCharset;      /* character set code in bits 7-4 (FIG 1/4) */
    uint8_t SCIdS;             /* component id within the service; 0 until FIG 0/8 */
    uint8_t DSCTy;             /* data service component type, 6 bits (FIG 0/2) */
    uint8_t SubChId;           /* sub-channel, the node's key (FIG 0/2) */
    uint8_t PSFlag;            /* 1 primary, 0 secondary (FIG 0/2) */
    uint8_t CAFlag;            /* 1: access control applies (FIG 0/2) */
    uint16_t StartAddr;        /* start address in CUs, 10 bits (FIG 0/1) */
    uint8_t SubChForm;         /* 0 short form, 1 long form (FIG 0/1) */
    uint8_t OptProtLevel;      /* long form: option bits 4-2, level bits 1-0 (FIG 0/1) */
    uint8_t TableIndex;        /* short form: UEP table index, 6 bits (FIG 0/1) */
    uint8_t Reserved23;
    uint16_t SubChSize;        /* long form: size in CUs, 10 bits (FIG 0/1) */
    uint8_t Reserved26[2];
    uint8_t NumUserApps;       /* user applications signalled, 0-15 (FIG 0/13) */
    uint8_t Reserved29;
    UserApp UserApps[6];       /* the first min(NumUserApps, 6) (FIG 0/13) */
    uint8_t ReservedC6[2];
} StmDataNode;

/* Fast information data channel component (TMId 2). 192 bytes. */
typedef struct FIDCNode {
    struct FIDCNode *Next;     /* next node of the list, or null */
    uint8_t LabelValid;        /* 1 once a component label is stored (FIG 1/4) */
    uint8_t Label[16];         /* component label, no terminator (FIG 1/4) */
    uint8_t Language;          /* language; 0 until signalled (FIG 0/5) */
    uint16_t LabelCharFlags;   /* character flag field (FIG 1/4) */
    uint8_t LabelCharset;      /* character set code in bits 7-4 (FIG 1/4) */
    uint8_t SCIdS;             /* component id within the service; 0 until FIG 0/8 */
    uint8_t FIDCId;            /* FIDC identifier, 6 bits, the node's key (FIG 0/2) */
    uint8_t DSCTy;             /* data service component type, 6 bits (FIG 0/2) */
    uint8_t PSFlag;            /* 1 primary, 0 secondary (FIG 0/2) */
    uint8_t CAFlag;            /* 1: access control applies (FIG 0/2) */
    uint8_t Reserved1E[2];
    uint8_t NumUserApps;       /* user applications signalled, 0-15 (FIG 0/13) */
    uint8_t Reserved21;
    UserApp UserApps[6];       /* the first min(NumUserApps, 6) (FIG 0/13) */
    uint8_t ReservedBE[2];
} FIDCNode;

/* Packet-mode component (TMId 3). 212 bytes. */
typedef struct SCNode {
    struct SCNode *Next;       /* next node of the list, or null */
    uint8_t LabelValid;        /* 1 once a component label is stored (FIG 1/4) */
    uint8_t Label[16];         /* component label, no terminator (FIG 1/4) */
    uint8_t Language;          /* language; 0 until signalled (FIG 0/5) */
    uint16_t LabelCharFlags;   /* character flag field (FIG 1/4) */
    uint8_t LabelCharset;      /* character set code in bits 7-4 (FIG 1/4) */
    uint8_t Reserved19;
    uint16_t SCId;             /* service component id, 12 bits, the node's key (FIG 0/2) */
    uint8_t SCIdS;             /* component id within the service; 0 until FIG 0/8 */
    uint8_t SubChId;           /* sub-channel carrying the packets (FIG 0/3) */
    uint8_t DSCTy;             /* data service component type, 6 bits (FIG 0/3) */
    uint8_t PSFlag;            /* 1 primary, 0 secondary (FIG 0/2) */
    uint8_t CAFlag;            /* 1: access control applies (FIG 0/2) */
    uint8_t Reserved21;
    uint16_t PacketAddr;       /* packet address, 10 bits (FIG 0/3) */
    uint16_t StartAddr;        /* start address in CUs, 10 bits (FIG 0/1) */
    uint8_t SubChForm;         /* 0 short form, 1 long form (FIG 0/1) */
    uint8_t OptProtLevel;      /* long form: option bits 4-2, level bits 1-0 (FIG 0/1) */
    uint8_t TableIndex;        /* short form: UEP table index (FIG 0/1) */
    uint8_t Reserved29;
    uint16_t SubChSize;        /* long form: size in CUs, 10 bits (FIG 0/1) */
    uint8_t FECScheme;         /* FEC scheme of the sub-channel, 2 bits (FIG 0/14) */
    uint8_t SCCAFlag;          /* 1: SCCA is signalled (FIG 0/3) */
    uint8_t DGFlag;            /* data group flag as broadcast (FIG 0/3) */
    uint8_t Reserved2F;
    uint16_t SCCA;             /* conditional access field; when SCCAFlag is 1 (FIG 0/3) */
    uint8_t Reserved32[2];
    uint8_t NumUserApps;       /* user applications signalled, 0-15 (FIG 0/13) */
    uint8_t Reserved35;
    UserApp UserApps[6];       /* the first min(NumUserApps, 6) (FIG 0/13) */
    uint8_t ReservedD2[2];
} SCNode;

/* Binds DEMODLIB.dll, creates the records and the FIC ring, registers the
 * FIC callback. 1: initialised (also when it already was); 0: failed.
 * Puts the count back to 480 FIBs and the timeout to 10000 ms. */
ENSCAN_API int ENSCAN_CALL ENSCAN_Initialize(void);

/* Ends a run, releases every record and the ring. Always 1. The driver
 * library stays loaded and the callback registered. */
ENSCAN_API int ENSCAN_CALL ENSCAN_DeInitialize(void);

/* Empties the ring and the database, arms the timeout on the calling
 * thread and starts the parse worker. 1: started; 0: not initialised, or
 * no worker thread could be created. A run still held is stopped first.
 * When no worker could be created the run is left half started: the
 * timeout stays armed, the callback goes on buffering for nobody and
 * ENSCAN_GetMCI answers ENSCAN_MCI_PENDING, until ENSCAN_StopFICParse or
 * the next start. */
ENSCAN_API int ENSCAN_CALL ENSCAN_StartFICParse(void);

/* Stops the run, waits for the worker, releases the run's services. The
 * root record keeps its own fields. Always 1. */
ENSCAN_API int ENSCAN_CALL ENSCAN_StopFICParse(void);

/* Number of CRC-good FIBs after which the MCI is complete (default 480).
 * Acts on a run in progress too. 1; 0 for a null pointer. */
ENSCAN_API int ENSCAN_CALL ENSCAN_SetFICParseCnt(uint16_t *count);

/* Timeout of the next run in milliseconds (default 10000). 1; 0 for a
 * null pointer. */
ENSCAN_API int ENSCAN_CALL ENSCAN_SetFICParseTOut(uint16_t *timeoutMs);

/* Outcome of the run: ENSCAN_MCI_COMPLETE with *mci set to the root
 * record, or ENSCAN_MCI_PENDING / ENSCAN_MCI_TIMEOUT with *mci set to
 * null. The records stay valid until the next Start, Stop or DeInitialize.
 * A null mci is not written through. */
ENSCAN_API int ENSCAN_CALL ENSCAN_GetMCI(MCI **mci);

/* The types of the seven functions, for an application that loads the
 * library at run time instead of linking it:
 *
 *   HMODULE dll = LoadLibraryA("enscan.dll");
 *   ENSCAN_PFN_GETMCI getMci = (ENSCAN_PFN_GETMCI)GetProcAddress(dll, "ENSCAN_GetMCI");
 *
 * (on Linux: dlopen("libenscan.so.1", RTLD_NOW) and dlsym). */
typedef int(ENSCAN_CALL *ENSCAN_PFN_INITIALIZE)(void);
typedef int(ENSCAN_CALL *ENSCAN_PFN_DEINITIALIZE)(void);
typedef int(ENSCAN_CALL *ENSCAN_PFN_STARTFICPARSE)(void);
typedef int(ENSCAN_CALL *ENSCAN_PFN_STOPFICPARSE)(void);
typedef int(ENSCAN_CALL *ENSCAN_PFN_SETFICPARSECNT)(uint16_t *count);
typedef int(ENSCAN_CALL *ENSCAN_PFN_SETFICPARSETOUT)(uint16_t *timeoutMs);
typedef int(ENSCAN_CALL *ENSCAN_PFN_GETMCI)(MCI **mci);

#ifdef __cplusplus
}
#endif

/* Record layouts are part of the interface: on 32-bit targets every offset
 * and size is checked, so a drifting record fails the build. static_assert
 * from C++11 (MSVC 2010 on, which reports __cplusplus as 199711L unless told
 * otherwise), _Static_assert from C11, and before them a typedef of an array
 * whose size turns negative when a check fails (C99, C++98). */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define ENSCAN_LAYOUT_CHECK(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ENSCAN_LAYOUT_CHECK(cond, msg) _Static_assert(cond, msg)
#else
#define ENSCAN_LAYOUT_GLUE2(a, b) a##b
#define ENSCAN_LAYOUT_GLUE(a, b) ENSCAN_LAYOUT_GLUE2(a, b)
#if defined(__COUNTER__)
#define ENSCAN_LAYOUT_TAG __COUNTER__
#else
#define ENSCAN_LAYOUT_TAG __LINE__
#endif
#define ENSCAN_LAYOUT_CHECK(cond, msg) \
    typedef char ENSCAN_LAYOUT_GLUE(enscan_layout_check_, ENSCAN_LAYOUT_TAG)[(cond) ? 1 : -1]
#endif

#if defined(__i386__) || defined(_M_IX86) || (defined(UINTPTR_MAX) && UINTPTR_MAX == 0xFFFFFFFFu)
#define ENSCAN_AT(type, field, off) \
    ENSCAN_LAYOUT_CHECK(offsetof(type, field) == (off), #type "." #field " offset")
#define ENSCAN_SIZE(type, size) ENSCAN_LAYOUT_CHECK(sizeof(type) == (size), #type " size")

ENSCAN_SIZE(UserApp, 26);
ENSCAN_AT(UserApp, UAType, 0x0);
ENSCAN_AT(UserApp, UADataLen, 0x2);
ENSCAN_AT(UserApp, UAData, 0x3);

ENSCAN_SIZE(RegionLTO, 16);
ENSCAN_AT(RegionLTO, Valid, 0x0);
ENSCAN_AT(RegionLTO, NumServices, 0x1);
ENSCAN_AT(RegionLTO, LTO, 0x2);
ENSCAN_AT(RegionLTO, ECC, 0x3);
ENSCAN_AT(RegionLTO, SIds, 0x4);

ENSCAN_SIZE(AnnSwitch, 8);
ENSCAN_AT(AnnSwitch, Valid, 0x0);
ENSCAN_AT(AnnSwitch, Reserved1, 0x1);
ENSCAN_AT(AnnSwitch, ASwFlags, 0x2);
ENSCAN_AT(AnnSwitch, NewFlag, 0x4);
ENSCAN_AT(AnnSwitch, RegionFlag, 0x5);
ENSCAN_AT(AnnSwitch, SubChId, 0x6);
ENSCAN_AT(AnnSwitch, RegionId, 0x7);

ENSCAN_SIZE(MCI, 152);
ENSCAN_AT(MCI, EId, 0x00);
ENSCAN_AT(MCI, EnsLabelValid, 0x02);
ENSCAN_AT(MCI, EnsLabel, 0x03);
ENSCAN_AT(MCI, Reserved13, 0x13);
ENSCAN_AT(MCI, EnsLabelCharFlags, 0x14);
ENSCAN_AT(MCI, EnsLabelCharset, 0x16);
ENSCAN_AT(MCI, Reserved17, 0x17);
ENSCAN_AT(MCI, ServiceList, 0x18);
ENSCAN_AT(MCI, DateTimeValid, 0x1C);
ENSCAN_AT(MCI, Reserved1D, 0x1D);
ENSCAN_AT(MCI, MJD, 0x20);
ENSCAN_AT(MCI, LSI, 0x24);
ENSCAN_AT(MCI, ConfInd, 0x25);
ENSCAN_AT(MCI, UTCFlag, 0x26);
ENSCAN_AT(MCI, Hours, 0x27);
ENSCAN_AT(MCI, Minutes, 0x28);
ENSCAN_AT(MCI, Seconds, 0x29);
ENSCAN_AT(MCI, Reserved2A, 0x2A);
ENSCAN_AT(MCI, Milliseconds, 0x2C);
ENSCAN_AT(MCI, CountryValid, 0x30);
ENSCAN_AT(MCI, CountryPD, 0x31);
ENSCAN_AT(MCI, ExtFlag, 0x32);
ENSCAN_AT(MCI, LTOUnique, 0x33);
ENSCAN_AT(MCI, EnsLTO, 0x34);
ENSCAN_AT(MCI, EnsECC, 0x35);
ENSCAN_AT(MCI, InterTableId, 0x36);
ENSCAN_AT(MCI, Reserved37, 0x37);
ENSCAN_AT(MCI, Regions, 0x38);
ENSCAN_AT(MCI, Regions[5], 0x88);

ENSCAN_SIZE(ServiceNode, 356);
ENSCAN_AT(ServiceNode, PDFlag, 0x000);
ENSCAN_AT(ServiceNode, Reserved001, 0x001);
ENSCAN_AT(ServiceNode, SId, 0x004);
ENSCAN_AT(ServiceNode, NumSCs, 0x008);
ENSCAN_AT(ServiceNode, LabelValid, 0x009);
ENSCAN_AT(ServiceNode, Label, 0x00A);
ENSCAN_AT(ServiceNode, LabelCharFlags, 0x01A);
ENSCAN_AT(ServiceNode, LabelCharset, 0x01C);
ENSCAN_AT(ServiceNode, Reserved01D, 0x01D);
ENSCAN_AT(ServiceNode, ProgNumValid, 0x01E);
ENSCAN_AT(ServiceNode, Reserved01F, 0x01F);
ENSCAN_AT(ServiceNode, PNSId, 0x020);
ENSCAN_AT(ServiceNode, PNum, 0x022);
ENSCAN_AT(ServiceNode, ContinuationFlag, 0x024);
ENSCAN_AT(ServiceNode, UpdateFlag, 0x025);
ENSCAN_AT(ServiceNode, NewSId, 0x026);
ENSCAN_AT(ServiceNode, NewPNum, 0x028);
ENSCAN_AT(ServiceNode, ProgNumFigHeader, 0x02A);
ENSCAN_AT(ServiceNode, ProgNumRaw, 0x02B);
ENSCAN_AT(ServiceNode, ProgTypeValid, 0x034);
ENSCAN_AT(ServiceNode, Reserved035, 0x035);
ENSCAN_AT(ServiceNode, PTySId, 0x036);
ENSCAN_AT(ServiceNode, SDFlag, 0x038);
ENSCAN_AT(ServiceNode, PTyPSFlag, 0x039);
ENSCAN_AT(ServiceNode, LFlag, 0x03A);
ENSCAN_AT(ServiceNode, CCFlag, 0x03B);
ENSCAN_AT(ServiceNode, Language, 0x03C);
ENSCAN_AT(ServiceNode, IntCode, 0x03D);
ENSCAN_AT(ServiceNode, CompCode, 0x03E);
ENSCAN_AT(ServiceNode, ProgTypeFigHeader, 0x03F);
ENSCAN_AT(ServiceNode, ProgTypeRaw, 0x040);
ENSCAN_AT(ServiceNode, AnnSupportValid, 0x05C);
ENSCAN_AT(ServiceNode, Reserved05D, 0x05D);
ENSCAN_AT(ServiceNode, ASuSId, 0x05E);
ENSCAN_AT(ServiceNode, ASuFlags, 0x060);
ENSCAN_AT(ServiceNode, NumClusters, 0x062);
ENSCAN_AT(ServiceNode, ClusterIds, 0x063);
ENSCAN_AT(ServiceNode, AnnSupportFigHeader, 0x07A);
ENSCAN_AT(ServiceNode, AnnSupportRaw, 0x07B);
ENSCAN_AT(ServiceNode, AnnSwitches, 0x098);
ENSCAN_AT(ServiceNode, Next, 0x150);
ENSCAN_AT(ServiceNode, StmAudList, 0x154);
ENSCAN_AT(ServiceNode, StmDataList, 0x158);
ENSCAN_AT(ServiceNode, FIDCList, 0x15C);
ENSCAN_AT(ServiceNode, SCList, 0x160);

/* The four component nodes share their first 25 bytes. */
#define ENSCAN_COMPONENT_HEAD(type)             \
    ENSCAN_AT(type, Next, 0x00);                \
    ENSCAN_AT(type, LabelValid, 0x04);          \
    ENSCAN_AT(type, Label, 0x05);               \
    ENSCAN_AT(type, Language, 0x15);            \
    ENSCAN_AT(type, LabelCharFlags, 0x16);      \
    ENSCAN_AT(type, LabelCharset, 0x18)

/* StmAudNode and StmDataNode share one layout apart from byte 0x1A. */
#define ENSCAN_STREAM_NODE(type)                \
    ENSCAN_SIZE(type, 200);                     \
    ENSCAN_COMPONENT_HEAD(type);                \
    ENSCAN_AT(type, SCIdS, 0x19);               \
    ENSCAN_AT(type, SubChId, 0x1B);             \
    ENSCAN_AT(type, PSFlag, 0x1C);              \
    ENSCAN_AT(type, CAFlag, 0x1D);              \
    ENSCAN_AT(type, StartAddr, 0x1E);           \
    ENSCAN_AT(type, SubChForm, 0x20);           \
    ENSCAN_AT(type, OptProtLevel, 0x21);        \
    ENSCAN_AT(type, TableIndex, 0x22);          \
    ENSCAN_AT(type, Reserved23, 0x23);          \
    ENSCAN_AT(type, SubChSize, 0x24);           \
    ENSCAN_AT(type, Reserved26, 0x26);          \
    ENSCAN_AT(type, NumUserApps, 0x28);         \
    ENSCAN_AT(type, Reserved29, 0x29);          \
    ENSCAN_AT(type, UserApps, 0x2A);            \
    ENSCAN_AT(type, ReservedC6, 0xC6)

ENSCAN_STREAM_NODE(StmAudNode);
ENSCAN_AT(StmAudNode, ASCTy, 0x1A);
ENSCAN_STREAM_NODE(StmDataNode);
ENSCAN_AT(StmDataNode, DSCTy, 0x1A);

ENSCAN_SIZE(FIDCNode, 192);
ENSCAN_COMPONENT_HEAD(FIDCNode);
ENSCAN_AT(FIDCNode, SCIdS, 0x19);
ENSCAN_AT(FIDCNode, FIDCId, 0x1A);
ENSCAN_AT(FIDCNode, DSCTy, 0x1B);
ENSCAN_AT(FIDCNode, PSFlag, 0x1C);
ENSCAN_AT(FIDCNode, CAFlag, 0x1D);
ENSCAN_AT(FIDCNode, Reserved1E, 0x1E);
ENSCAN_AT(FIDCNode, NumUserApps, 0x20);
ENSCAN_AT(FIDCNode, Reserved21, 0x21);
ENSCAN_AT(FIDCNode, UserApps, 0x22);
ENSCAN_AT(FIDCNode, ReservedBE, 0xBE);

ENSCAN_SIZE(SCNode, 212);
ENSCAN_COMPONENT_HEAD(SCNode);
ENSCAN_AT(SCNode, Reserved19, 0x19);
ENSCAN_AT(SCNode, SCId, 0x1A);
ENSCAN_AT(SCNode, SCIdS, 0x1C);
ENSCAN_AT(SCNode, SubChId, 0x1D);
ENSCAN_AT(SCNode, DSCTy, 0x1E);
ENSCAN_AT(SCNode, PSFlag, 0x1F);
ENSCAN_AT(SCNode, CAFlag, 0x20);
ENSCAN_AT(SCNode, Reserved21, 0x21);
ENSCAN_AT(SCNode, PacketAddr, 0x22);
ENSCAN_AT(SCNode, StartAddr, 0x24);
ENSCAN_AT(SCNode, SubChForm, 0x26);
ENSCAN_AT(SCNode, OptProtLevel, 0x27);
ENSCAN_AT(SCNode, TableIndex, 0x28);
ENSCAN_AT(SCNode, Reserved29, 0x29);
ENSCAN_AT(SCNode, SubChSize, 0x2A);
ENSCAN_AT(SCNode, FECScheme, 0x2C);
ENSCAN_AT(SCNode, SCCAFlag, 0x2D);
ENSCAN_AT(SCNode, DGFlag, 0x2E);
ENSCAN_AT(SCNode, Reserved2F, 0x2F);
ENSCAN_AT(SCNode, SCCA, 0x30);
ENSCAN_AT(SCNode, Reserved32, 0x32);
ENSCAN_AT(SCNode, NumUserApps, 0x34);
ENSCAN_AT(SCNode, Reserved35, 0x35);
ENSCAN_AT(SCNode, UserApps, 0x36);
ENSCAN_AT(SCNode, ReservedD2, 0xD2);

#undef ENSCAN_STREAM_NODE
#undef ENSCAN_COMPONENT_HEAD
#undef ENSCAN_AT
#undef ENSCAN_SIZE
#endif /* 32-bit targets */

#endif /* ENSCAN_H */
