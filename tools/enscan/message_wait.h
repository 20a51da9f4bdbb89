// Waiting between two polls of the library. On Windows the run's timeout
// is a thread timer that fires only from this thread's message dispatch,
// so the wait keeps dispatching the thread's messages.
#pragma once

void WaitDispatchingMessages(unsigned milliseconds);
