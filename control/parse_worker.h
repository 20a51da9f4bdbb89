// The parse worker: one thread per run, the only reader of the ring and
// the only writer of the database while the run lasts.
#pragma once

#include "platform/platform.h"

// Thread start routine; ends its own thread on every path.
unsigned long ES_STDCALL FICParseThread(void *unused);

// Timer procedure of the run's timeout: sets TimeoutFired when the firing
// timer is the current run's.
void ES_STDCALL ParseTimerProc(void *window, unsigned int message, uintptr_t timerId,
                               unsigned long time);

// How long the worker pauses when less than one FIB is buffered.
constexpr unsigned int kWorkerIdleSleepMs = 200;

// Test seam: called on the worker thread right after it has stored
// ParseStatus 1, before its next pass (null removes it). A hook that blocks
// holds the worker there.
typedef void (*ParseWorkerHook)(void *context);
void SetParseWorkerPublishedHook(ParseWorkerHook hook, void *context);
