// Ctrl-C and SIGTERM (natively), Ctrl-C, Ctrl-Break and closing the
// console (Windows) ask a long-running command to end cleanly: it stops the
// run in progress, de-initialises the library, flushes its log and exits 0.
#pragma once

// Installs the handlers; from then on the requests are only recorded.
void InstallStopHandlers();
bool StopRequested();
// For tests: as if a request had come (or, with false, clears it).
void SetStopRequested(bool requested);
// The command has finished its cleanup. On Windows the console-close
// handler waits for this before letting the system end the process.
void StopHandled();
