/*
 * receiver.c -- the smallest complete enscan application.
 *
 * Initialises the library, runs one scan of the FIC, prints every service
 * with its label and components, and shuts down. Uses nothing but enscan.h
 * (and example_print.h beside this file, shared with tune.c).
 * Build: cc receiver.c $(pkg-config --cflags --libs enscan)
 *        i686-w64-mingw32-gcc receiver.c -Iinclude lib/libenscan.dll.a -luser32
 *        or CMake with the CMakeLists.txt beside this file.
 * Run without a tuner: DEMODSIM_RECORDING=<SDK>/share/enscan/recordings/data.fic ./receiver
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdio.h>

#include "enscan.h"
#include "example_print.h" /* wait_a_little, print_ensemble_line, print_service_line */

int main(void) {
    uint16_t count = 480;     /* CRC-good FIBs that make the MCI complete */
    uint16_t timeout = 10000; /* milliseconds */
    MCI *mci = NULL;
    const ServiceNode *s;
    int rc;

    if (ENSCAN_Initialize() != 1) {
        fprintf(stderr, "receiver: cannot initialise enscan (is DEMODLIB.dll there?)\n");
        return 1;
    }
    ENSCAN_SetFICParseCnt(&count); /* settings apply after initialising */
    ENSCAN_SetFICParseTOut(&timeout);
    if (ENSCAN_StartFICParse() != 1) {
        fprintf(stderr, "receiver: cannot start the scan\n");
        ENSCAN_DeInitialize();
        return 1;
    }
    while ((rc = ENSCAN_GetMCI(&mci)) == ENSCAN_MCI_PENDING) wait_a_little();

    if (rc == ENSCAN_MCI_COMPLETE) {
        print_ensemble_line(mci);
        /* The list head stands for no service; the first service is its Next. */
        for (s = mci->ServiceList->Next; s != NULL; s = s->Next) {
            const StmAudNode *a;
            const StmDataNode *d;
            const FIDCNode *f;
            const SCNode *p;
            print_service_line(s);
            for (a = s->StmAudList; a != NULL; a = a->Next)
                printf("  audio    sub-channel %u, %s\n", a->SubChId, a->ASCTy == 63 ? "DAB+" : "DAB");
            for (d = s->StmDataList; d != NULL; d = d->Next)
                printf("  data     sub-channel %u, DSCTy %u\n", d->SubChId, d->DSCTy);
            for (f = s->FIDCList; f != NULL; f = f->Next)
                printf("  FIDC     id %u, DSCTy %u\n", f->FIDCId, f->DSCTy);
            for (p = s->SCList; p != NULL; p = p->Next)
                printf("  packet   SCId %u, sub-channel %u, address %u\n", p->SCId, p->SubChId, p->PacketAddr);
        }
    } else {
        printf("the scan timed out: no MCI\n");
    }

    ENSCAN_StopFICParse();   /* the records stay valid until here */
    ENSCAN_DeInitialize();
    return rc == ENSCAN_MCI_COMPLETE ? 0 : 3;
}
