/*
 * example_print.h -- what the two samples (receiver.c, tune.c) share: the
 * wait between two polls of ENSCAN_GetMCI and the printing of the ensemble
 * and service lines. Plain C99, with the samples' own build (no library of
 * its own): each sample includes it beside itself.
 */
#ifndef EXAMPLE_PRINT_H
#define EXAMPLE_PRINT_H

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
#include <time.h> /* nanosleep: the sample defines _POSIX_C_SOURCE before any include */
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

/* "ensemble 0x10C0 "Label"": the rest of the line after what the caller printed. */
static void print_ensemble_line(const MCI *mci) {
    printf("ensemble 0x%04X ", mci->EId);
    if (mci->EnsLabelValid) print_label(mci->EnsLabel);
    printf("\n");
}

/* "service 0xC221 "Label"": 4 hex digits for a programme service, 8 for a data service. */
static void print_service_line(const ServiceNode *s) {
    printf("service 0x%0*lX ", s->PDFlag ? 8 : 4, (unsigned long)s->SId);
    if (s->LabelValid) print_label(s->Label);
    printf("\n");
}

#endif /* EXAMPLE_PRINT_H */
