// What each back end provides beneath the shared platform code.
#pragma once

#include "platform/platform.h"

// The system directory the platform's way (GetSystemDirectoryA semantics).
unsigned int BackendGetSystemDirectory(char *buffer, unsigned int size);
// Thread start and timer set the platform's way, beneath the failure seams.
PlatformThread BackendThreadStart(PlatformThreadProc proc, void *arg);
uintptr_t BackendTimerSet(unsigned int periodMs, PlatformTimerProc proc);
// Writes one debug-output message (OutputDebugStringA, or standard error).
void BackendWriteDebugText(const char *text);

// Answers a directory query for a known directory the way
// GetSystemDirectoryA does: the length written, or the size needed.
unsigned int AnswerDirectoryQuery(const char *directory, char *buffer, unsigned int size);

#if !defined(_WIN32)
// The folder the POSIX back end reports as the system directory, for a
// library loaded from the file ownFile: the file's folder when it holds
// DEMODLIB.dll, else its subfolder enscan/ when that one does, else the
// file's folder. Answers like AnswerDirectoryQuery; 0 for a path without '/'.
unsigned int PosixDriverDirectory(const char *ownFile, char *buffer, unsigned int size);
#endif
