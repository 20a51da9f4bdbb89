// Ctrl-C and SIGTERM (natively), Ctrl-C, Ctrl-Break and closing the
// console (Windows) ask a long-running command to end cleanly: it stops the
// run in progress, de-initialises the library, flushes its log and exits 0.
#pragma once

// Installs the handlers and clears a request left by an earlier command of
// the same process; from then on the requests are only recorded.
void InstallStopHandlers();
bool StopRequested();
// For tests: as if a request had come (or, with false, clears it).
void SetStopRequested(bool requested);
// The command has finished its cleanup. On Windows the console-close
// handler waits for this before letting the system end the process.
void StopHandled();

#if defined(_WIN32)
// For tests: the console control handler called as the system calls it
// (on a thread of its own) for event, CTRL_BREAK_EVENT or CTRL_CLOSE_EVENT;
// answers what the handler answers.
int DeliverConsoleEvent(unsigned long event);
#endif
