// What each back end provides beneath the shared platform code.
#pragma once

// The system directory the platform's way (GetSystemDirectoryA semantics).
unsigned int BackendGetSystemDirectory(char *buffer, unsigned int size);
// Writes one debug-output message (OutputDebugStringA, or standard error).
void BackendWriteDebugText(const char *text);

// Answers a directory query for a known directory the way
// GetSystemDirectoryA does: the length written, or the size needed.
unsigned int AnswerDirectoryQuery(const char *directory, char *buffer, unsigned int size);
