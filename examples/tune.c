/*
 * tune.c -- tunes a tuner to one DAB channel and scans the ensemble there.
 *
 * The driver (DEMODLIB) is told the channel and the tuner first, through
 * its own control interface (demodlib.h); the library then takes the FIC
 * from it as from any driver. A tuner is an rtl_tcp server
 * (rtl_tcp://HOST:PORT, as rtl_tcp and most SDR programs share a tuner) or
 * an RTL-SDR dongle (rtlsdr://0, through librtlsdr).
 * Usage: tune SOURCE CHANNEL     e.g.  tune rtl_tcp://127.0.0.1:1234 12C
 * Build: cc tune.c -I<SDK>/include -I<SDK>/include/demodsim $(pkg-config --libs enscan)
 *        <SDK>/lib/enscan/DEMODLIB.dll (or link lib/demodsim/libDEMODLIB.dll.a on Windows)
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdio.h>
#include <string.h>

#include "demodlib.h"
#include "enscan.h"
#include "example_print.h" /* wait_a_little, print_ensemble_line, print_service_line */

int main(int argc, char **argv) {
    uint16_t count = 480, timeout = 10000;
    DemodTuning tuning;
    DemodSimConfig config;
    DemodRadioStats radio;
    char problem[256];
    MCI *mci = NULL;
    const ServiceNode *s;
    int rc;

    if (argc != 3) {
        fprintf(stderr, "usage: tune SOURCE CHANNEL   (e.g. tune rtl_tcp://127.0.0.1:1234 12C)\n");
        return 2;
    }
    memset(&tuning, 0, sizeof tuning);
    tuning.autoGain = 1;
    if (DEMODSIM_ChannelFrequency(argv[2], &tuning.frequencyHz) != DEMODSIM_OK) {
        fprintf(stderr, "tune: %s is no DAB channel (5A-13F, LA-LW)\n", argv[2]);
        return 2;
    }
    DEMODSIM_SetTuning(&tuning);
    /* The open connects, tunes and waits for the first FIC of the channel. */
    if ((rc = DEMODSIM_OpenSource(argv[1], 10000)) != DEMODSIM_OK) {
        if (DEMODSIM_GetOpenProblem(problem, sizeof problem) == 0) strcpy(problem, DEMODSIM_ErrorText(rc));
        fprintf(stderr, "tune: %s on %s: %s\n", argv[1], argv[2], problem);
        return 2;
    }
    DEMODSIM_DefaultConfig(&config);
    DEMODSIM_Configure(&config);

    if (ENSCAN_Initialize() != 1) { /* registers the library's FIC callback */
        fprintf(stderr, "tune: cannot initialise enscan\n");
        DEMODSIM_Close();
        return 1;
    }
    ENSCAN_SetFICParseCnt(&count);
    ENSCAN_SetFICParseTOut(&timeout);
    if (ENSCAN_StartFICParse() != 1 || DEMODSIM_Start() != DEMODSIM_OK) {
        fprintf(stderr, "tune: cannot start the scan\n");
        ENSCAN_DeInitialize();
        DEMODSIM_Close();
        return 1;
    }
    while ((rc = ENSCAN_GetMCI(&mci)) == ENSCAN_MCI_PENDING) wait_a_little();

    if (rc == ENSCAN_MCI_COMPLETE) {
        printf("channel %s, %.3f MHz: ", argv[2], tuning.frequencyHz / 1e6);
        print_ensemble_line(mci);
        for (s = mci->ServiceList->Next; s != NULL; s = s->Next) print_service_line(s);
        if (DEMODSIM_GetRadioStats(&radio) == DEMODSIM_OK)
            printf("mode %d, SNR %.1f dB, frequency offset %+.0f Hz\n", radio.mode, radio.snrDb,
                   radio.frequencyOffsetHz);
    } else {
        printf("the scan timed out: no MCI\n");
    }

    ENSCAN_StopFICParse();
    DEMODSIM_Stop();
    ENSCAN_DeInitialize();
    DEMODSIM_Close();
    return rc == ENSCAN_MCI_COMPLETE ? 0 : 3;
}
