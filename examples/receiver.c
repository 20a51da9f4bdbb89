/*
 * receiver.c -- the smallest complete enscan application.
 *
 * Initialises the library, runs one scan of the FIC, prints every service
 * with its label and components, and shuts down. Uses nothing but enscan.h.
 * Build: cc receiver.c $(pkg-config --cflags --libs enscan)
 *        i686-w64-mingw32-gcc receiver.c -Iinclude lib/libenscan.dll.a -luser32
 *        or CMake with the CMakeLists.txt beside this file.
 * Run without a tuner: DEMODSIM_RECORDING=<SDK>/share/enscan/recordings/data.fic ./receiver
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdio.h>
#include <string.h>

#include "enscan.h"

#if defined(_WIN32)
#include <windows.h>
/* The scan's timeout is a thread timer: it fires only while this thread
 * dispatches its messages. */
static void wait_a_little(void) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Sleep(50);
}
#else
#include <time.h>
static void wait_a_little(void) {
    struct timespec ts = {0, 50 * 1000000L};
    nanosleep(&ts, NULL);
}
#endif

/* Labels are 16 bytes without a terminator: copy, then trim the padding. */
static void print_label(const uint8_t label[16]) {
    char text[17];
    int n = 16;
    memcpy(text, label, 16);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) n--;
    text[n] = '\0';
    printf("\"%s\"", text);
}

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
        printf("ensemble 0x%04X ", mci->EId);
        if (mci->EnsLabelValid) print_label(mci->EnsLabel);
        printf("\n");
        /* The list head stands for no service; the first service is its Next. */
        for (s = mci->ServiceList->Next; s != NULL; s = s->Next) {
            const StmAudNode *a;
            const StmDataNode *d;
            const FIDCNode *f;
            const SCNode *p;
            printf("service 0x%0*lX ", s->PDFlag ? 8 : 4, (unsigned long)s->SId);
            if (s->LabelValid) print_label(s->Label);
            printf("\n");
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
