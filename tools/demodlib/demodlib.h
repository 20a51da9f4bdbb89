/*
 * demodlib.h -- the demodulator driver DEMODLIB.dll (the file has that
 * name on every platform: it is the name the library looks for).
 *
 * It delivers FIC bytes as a tuner's driver does: it plays a recording (a raw FIC stream of
 * 32-byte FIBs, an ETI-NI file of 6144-byte frames, a stream of EDI AF
 * packets, or a pcap/pcapng capture of EDI over UDP, told apart by their
 * content; the FIC is taken out of each) to the FIC callback that the library registers through
 * TUNDRV_SetMWFICCallBack, on a delivery thread of its own.
 *
 * Control interface for tests and the receiver tool:
 *   DEMODSIM_Open(path)        "-" reads standard input as it arrives;
 *                              tcp://HOST:PORT and udp://[GROUP@][ADDR]:PORT
 *                              receive EDI (or ETI-NI over TCP) from the network
 *   DEMODSIM_OpenSource(p, ms) the same, connecting and waiting for the
 *                              first FIC of a network source at most ms
 *   DEMODSIM_Configure(&cfg)   pace, FIBs per delivery, kind, loop, bit errors
 *   DEMODSIM_Start()           delivery begins (the callback must be registered)
 *   DEMODSIM_GetStats(&stats)  FIBs delivered, bit errors injected, finished
 *   DEMODSIM_GetInputStats(&s) what framing the input used and skipped
 *   DEMODSIM_TakeInputLog(...) one line per skip, as they happen
 *   DEMODSIM_Stop()            delivery ends; the thread is joined
 *   DEMODSIM_Close()           the recording is released
 * Results are DEMODSIM_OK (0) or a negative DEMODSIM_E... code;
 * DEMODSIM_ErrorText names it. None of these is called by the library.
 *
 * The exported names keep their DEMODSIM_ prefix (and the types their
 * DemodSim prefix) from when the driver only simulated a tuner:
 * applications and scripts call them by these names, and the numbers of
 * every code and the layout of every struct stay as they are. demodsim.h
 * includes this header for callers that include it by its old name.
 */
#ifndef DEMODLIB_H
#define DEMODLIB_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define DEMODSIM_CALL __cdecl
#else
#define DEMODSIM_CALL
#endif

#if defined(DEMODSIM_BUILDING)
#if defined(_WIN32)
#define DEMODSIM_API __declspec(dllexport)
#else
#define DEMODSIM_API __attribute__((visibility("default")))
#endif
#elif defined(DEMODSIM_STATIC)
#define DEMODSIM_API
#elif defined(_WIN32)
#define DEMODSIM_API __declspec(dllimport)
#else
#define DEMODSIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The FIC callback's form: data, byte count, kind (low three bits 1-4: FIC). */
typedef void(DEMODSIM_CALL *DemodFICCallback)(const uint8_t *data, uint32_t count, uint32_t kind);

/* Registration: keeps the callback and answers 1 (the refusal value can be
 * set with DemodSimConfig.registerResult for tests). */
DEMODSIM_API int DEMODSIM_CALL TUNDRV_SetMWFICCallBack(DemodFICCallback callback);

#define DEMODSIM_OK 0
#define DEMODSIM_E_ARGUMENT (-1)   /* null or invalid argument */
#define DEMODSIM_E_OPEN (-2)       /* the file cannot be opened or read */
#define DEMODSIM_E_EMPTY (-3)      /* the recording holds no bytes */
#define DEMODSIM_E_FORMAT (-4)     /* no ETI-NI frame, EDI packet, capture or FIB phase found */
#define DEMODSIM_E_TRUNCATED (-5)  /* not one whole frame, packet or FIB */
#define DEMODSIM_E_STATE (-6)      /* wrong order: not open, or already running */
#define DEMODSIM_E_NOCALLBACK (-7) /* no callback registered */
#define DEMODSIM_E_MEMORY (-8)
#define DEMODSIM_E_DIRECTORY (-9)  /* the path names a directory */
#define DEMODSIM_E_CONNECT (-10)   /* a network source cannot be reached or listened on */
#define DEMODSIM_E_NODATA (-11)    /* a network source gave no FIC within the time allowed */

#define DEMODSIM_PACE_FAST 0     /* bursts that never overrun the library's ring */
#define DEMODSIM_PACE_REALTIME 1 /* one ETI frame of FIBs every 24 ms */
#define DEMODSIM_PACE_FLOOD 2    /* back to back without pause: the library's ring drops the oldest FIBs */

#define DEMODSIM_FORMAT_NONE 0
#define DEMODSIM_FORMAT_FIC 1
#define DEMODSIM_FORMAT_ETI 2
#define DEMODSIM_FORMAT_EDI 3  /* back-to-back EDI AF packets */
#define DEMODSIM_FORMAT_PCAP 4 /* a pcap or pcapng capture of EDI over UDP */
#define DEMODSIM_FORMAT_IQ 5   /* complex samples (an IQ recording) through the radio front end */

/* The search for the format stops after this many bytes (DEMODSIM_E_FORMAT). */
#define DEMODSIM_SEARCH_LIMIT (4u * 1024u * 1024u)

typedef struct DemodSimConfig {
    int32_t pace;              /* DEMODSIM_PACE_... */
    uint32_t fibsPerDelivery;  /* 0: one ETI frame's worth (3, or 4 in mode III) */
    uint32_t kind;             /* kind argument of every delivery; default 1 */
    int32_t loop;              /* 1: start again at the end of the recording */
    double bitErrorRate;       /* 0: none; else each delivered bit flips with this chance */
    uint32_t seed;             /* seed of the bit-error generator */
    int32_t registerResult;    /* what TUNDRV_SetMWFICCallBack answers; default 1 */
    int32_t metered;           /* 1: deliver only the CRC-good FIBs that DEMODSIM_AllowGoodFibs allows */
} DemodSimConfig;

typedef struct DemodSimStats {
    uint64_t fibsDelivered;     /* FIBs handed to the callback since Start */
    uint64_t bitErrorsInjected; /* bits flipped since Start */
    uint64_t deliveries;        /* callback calls since Start */
    int32_t finished;           /* 1: the recording ended (without loop) */
    int32_t running;            /* 1: the delivery thread runs */
    int32_t format;             /* DEMODSIM_FORMAT_... of the open recording */
    int32_t transmissionMode;   /* 1-4 for ETI, 0 for a FIC stream */
    uint64_t fibsInRecording;   /* FIBs in the recording; 0 (not known) for standard input, a network
                                   source and a path read as a stream (see DEMODSIM_OpenSource) */
    int32_t held;               /* 1: metered, and all that was allowed has gone out */
    uint64_t goodFibsDelivered; /* of the FIBs delivered, those with a good CRC */
} DemodSimStats;

/* How the input was framed. Frames are ETI frames or EDI packets (FIBs for
 * a FIC stream); a damaged one is left out; bytes skipped are all bytes not
 * part of a frame used (damaged ones included), the tail excluded. */
typedef struct DemodSimInputStats {
    uint64_t framesUsed;       /* frames whose FIC was played */
    uint64_t fibsUsed;         /* FIBs taken from them */
    uint64_t damagedSkipped;   /* frames found damaged and left out */
    uint64_t bytesSkipped;
    uint64_t resyncs;          /* times the lock was lost and found again */
    uint64_t tailBytes;        /* an incomplete last frame, left out */
    uint64_t logLinesDropped;  /* skip lines beyond what the log keeps */
    int32_t state;             /* 0 still looking, 1 format known, -1 nothing recognisable */
    int32_t ended;             /* 1 once the whole input has been framed */
    uint64_t bytesRead;        /* bytes of the input read so far (all of a file) */
    /* What the link lost and repaired: EDI over UDP and captures of it (a
     * stream of AF packets counts afBadCrc only; other inputs 0). */
    uint64_t afBadCrc;            /* AF packets with a wrong CRC, left out */
    uint64_t pftFragments;        /* PF fragments received */
    uint64_t pftFragmentsLost;    /* PF fragments that never came, of the packets handed on or given up */
    uint64_t pftFragmentsDropped; /* PF fragments dropped: damaged headers, fields not matching, strays */
    uint64_t packetsRebuilt;      /* AF packets rebuilt by Reed-Solomon from incomplete fragments */
    uint64_t packetsLost;         /* AF packets whose fragments could not make them */
} DemodSimInputStats;

/* The radio front end. An IQ recording is told by its suffix (.cu8, .u8,
 * .iq: unsigned 8-bit as rtl_sdr writes; .cs8; .cs16; .cf32, .cfile; .wav
 * with two channels, its header telling the format) or by iqFormat; its
 * samples (2.048 MS/s) are demodulated to FIBs, CRC-bad ones included.
 * An open of one waits, at most the open's time allowed, until its first
 * FIBs came; without a DAB signal in its samples (at most the first 10 s)
 * it fails with DEMODSIM_E_FORMAT and DEMODSIM_GetOpenProblem says so. */
#define DEMODSIM_IQ_AUTO 0 /* by the suffix; not an IQ recording without one */
#define DEMODSIM_IQ_U8 1
#define DEMODSIM_IQ_S8 2
#define DEMODSIM_IQ_S16 3  /* little-endian */
#define DEMODSIM_IQ_F32 4  /* little-endian */

typedef struct DemodRadioOptions {
    int32_t mode;      /* 0: detected; 1-4: the transmission mode, forced */
    int32_t iqFormat;  /* DEMODSIM_IQ_...; not AUTO: the path (or "-") is IQ in this format */
    double tuningHz;   /* the tuned centre frequency when known (offsets in ppm), else 0 */
} DemodRadioOptions;

typedef struct DemodRadioStats {
    int32_t mode;               /* 1-4 once detected, 0 before */
    int32_t locked;             /* 1: frames are being decoded */
    int32_t signalFound;        /* 1: a DAB frame structure was seen */
    int32_t iqFormat;           /* DEMODSIM_IQ_... of the samples read */
    double frequencyOffsetHz;   /* carrier offset measured and corrected */
    double frequencyOffsetPpm;  /* of tuningHz; 0 when that is unknown */
    double sampleRateOffsetPpm; /* > 0: more samples per frame than nominal */
    double snrDb;               /* estimated in the signal band */
    double secondsOfSamples;    /* samples read, in seconds */
    uint64_t frames;            /* transmission frames decoded */
    uint64_t syncLosses;        /* times the lock was lost and sought again */
    uint64_t fibs;              /* FIBs demodulated */
    uint64_t fibsCrcGood;       /* of them with a good CRC */
    char notes[200];            /* what the recording's end or header tolerated (a cut last sample,
                                   a WAV length that was wrong), NUL-terminated; empty when nothing */
} DemodRadioStats;

/* Options for the IQ recordings opened from now on. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_SetRadioOptions(const DemodRadioOptions *options);
/* The radio front end's figures for the open IQ recording;
 * DEMODSIM_E_STATE when none is open. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetRadioStats(DemodRadioStats *stats);

/* Tuners as sources: DEMODSIM_OpenSource("rtl_tcp://HOST:PORT") for an
 * rtl_tcp server (PORT 1234 when left out; "rtl_tcp://[V6]:PORT"), and
 * DEMODSIM_OpenSource("rtlsdr://INDEX") for an RTL-SDR dongle on USB
 * through librtlsdr (librtlsdr.so.0, rtlsdr.dll), loaded when such a source
 * opens. The samples (2.048 MS/s, u8) go through the radio front end as an
 * IQ recording's do. The open tunes as DEMODSIM_SetTuning said last and
 * waits, at most the open's time allowed, for the first FIBs; a server that
 * cannot be reached, is not rtl_tcp or closes at once, a library or dongle
 * that is missing: DEMODSIM_E_CONNECT, with DEMODSIM_GetOpenProblem saying
 * which in one line. */
typedef struct DemodTuning {
    uint32_t frequencyHz;  /* centre frequency in Hz; 0: as the tuner already is */
    int32_t ppm;           /* the tuner's frequency correction, -1000..1000 */
    int32_t autoGain;      /* 1: the tuner's automatic gain; 0: gainTenthsDb */
    int32_t gainTenthsDb;  /* manual gain in tenths of dB, -100..1000 */
    int32_t quickProbe;    /* 1: without null symbols of a DAB signal in the first
                              300 ms of samples the open fails at once
                              (DEMODSIM_E_FORMAT): how a band scan passes an empty channel */
} DemodTuning;

/* Tuning for the tuner sources opened from now on. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_SetTuning(const DemodTuning *tuning);
/* Retunes the open tuner source: it is opened again at frequencyHz (the
 * other settings as before), as DEMODSIM_OpenSource with timeoutMs does.
 * DEMODSIM_E_STATE when no tuner source is open or the player runs. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Tune(uint32_t frequencyHz, uint32_t timeoutMs);
/* The DAB channel raster: Band III 5A-13F (and the offset blocks 10N, 11N,
 * 12N), L-band LA-LW. The centre frequency of the channel named (any case);
 * DEMODSIM_E_ARGUMENT for a name that is none. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_ChannelFrequency(const char *name, uint32_t *frequencyHz);
/* Channel index of the raster in order (0 = 5A ... 37 = 13F, 38 = LA ...
 * 60 = LW): its name (NUL-terminated, at most size - 1 bytes) and centre
 * frequency; DEMODSIM_E_ARGUMENT past the last. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetChannel(uint32_t index, char *name, uint32_t size, uint32_t *frequencyHz);
/* A frequency as written: "227360000", "227.360M", "227.36MHz", "227360k";
 * DEMODSIM_E_ARGUMENT when it is none (or 0, or above 4294967295 Hz). */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_ParseFrequency(const char *text, uint32_t *frequencyHz);

/* Default configuration: fast pace, one frame per delivery, kind 1, no loop. */
DEMODSIM_API void DEMODSIM_CALL DEMODSIM_DefaultConfig(DemodSimConfig *config);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Open(const char *path);
/* As DEMODSIM_Open; a network source must connect and deliver its first
 * FIC within timeoutMs (DEMODSIM_Open allows 10000 ms).
 * A regular file of up to 16 MB is read whole at the open and played from
 * memory (each Start plays it from its first FIB). A larger file, and
 * whatever else a path names (a FIFO, a device), is read as a stream in
 * bounded memory, as standard input is: its first FIC must come within
 * timeoutMs (else DEMODSIM_E_NODATA, and DEMODSIM_GetOpenProblem says
 * "no FIC within N ms"), fibsInRecording stays 0, a Start goes on where
 * the last one stopped, and loop starts a file (not a FIFO) again from its
 * first byte. Either way an input in which nothing is recognised in its
 * first DEMODSIM_SEARCH_LIMIT bytes is DEMODSIM_E_FORMAT. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_OpenSource(const char *path, uint32_t timeoutMs);
/* The one line saying why the last open of a network source failed
 * (empty when it did not): at most size - 1 bytes and a NUL; answers the
 * bytes written. */
DEMODSIM_API uint32_t DEMODSIM_CALL DEMODSIM_GetOpenProblem(char *buffer, uint32_t size);
/* As Open, from memory; bytes in which no format is recognised are played
 * as they are when they are whole FIBs (FIBs a program made, whatever
 * their CRC). */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_OpenMemory(const uint8_t *bytes, uint32_t size);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Configure(const DemodSimConfig *config);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Start(void);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Stop(void);
/* Metered playback (config.metered 1): from now on the player delivers until
 * count more FIBs with a good CRC have gone out, then holds until the next
 * allowance, which replaces what is left of this one. No delivery passes
 * the allowance, so a parse run allowed its count of FIBs finds none left
 * over in the ring when it completes. Each Start begins with none allowed.
 * DEMODSIM_E_STATE when the player is not running metered. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_AllowGoodFibs(uint32_t count);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Close(void);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetStats(DemodSimStats *stats);
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_GetInputStats(DemodSimInputStats *stats);
/* Moves skip lines (each ending in a newline) into buffer, at most size - 1
 * bytes and then a NUL; answers the bytes written. Lines not taken stay for
 * the next call. */
DEMODSIM_API uint32_t DEMODSIM_CALL DEMODSIM_TakeInputLog(char *buffer, uint32_t size);
DEMODSIM_API const char *DEMODSIM_CALL DEMODSIM_ErrorText(int code);
/* Calls the registered callback once, directly, on the caller's thread. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_Deliver(const uint8_t *data, uint32_t count, uint32_t kind);
/* An observer of the FIC: called on the delivery thread with every delivery
 * right after the registered callback, with the same bytes (bit errors
 * included), so that a tool can look at the FIBs the library was given.
 * NULL removes it. It must not call back into the driver's control
 * functions. */
DEMODSIM_API int DEMODSIM_CALL DEMODSIM_SetFibObserver(DemodFICCallback observer);

#ifdef __cplusplus
}
#endif

#endif /* DEMODLIB_H */
