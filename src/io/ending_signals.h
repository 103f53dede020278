// The signals whose default action ends the process. Caught, they end it all the same, but only
// after the files that must not outlive it (a save's temporary file) are removed and whatever the
// program changed outside itself (the terminal) is put back.
#pragma once

#include <signal.h>

#include <array>
#include <span>

// Removes `path` should the process die of a caught signal, until ForgetOnEndingSignal. The text
// is not copied: it must stay as it is meanwhile. At most a handful at once.
void RemoveOnEndingSignal(const char* path);
void ForgetOnEndingSignal(const char* path);

// For every signal whose default action ends the process, save those in `except` and those
// ignored now (SIGPIPE, say), a handler that runs `restore` (null for none; it must be
// async-signal-safe), removes the files above and dies of the same signal, as it would have
// died uncaught: the same status for the parent, a core dump where one was due.
void CatchEndingSignals(void (*restore)(), std::span<const int> except);

// The signals that break the run (an interrupt, a termination request, a hangup, a quit): they
// end it as the break key does, once the program looks, with nothing half-saved left behind.
constexpr std::array<int, 4> BreakSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The break signals only raise the break flag; every other ending signal is caught as
// CatchEndingSignals does, with `restore`.
void CatchBreakSignals(void (*restore)());
// A break signal has arrived.
bool BreakSignalArrived();
// How many break signals have arrived so far: a wait that a new one must end compares it with
// the count it knew.
int BreakSignalCount();

// A handler for `signal` without SA_RESTART, so that a waiting poll or read is cut short.
void CatchWithoutRestart(int signal, void (*handler)(int));

// A signal that comes after a wait last looked at the flags, but before the wait began, would not
// cut it short: so the break handler, and every handler that calls WakeSignalWait, also writes a
// byte into a pipe whose reading end a wait watches beside its own (the self-pipe trick; ppoll is
// not everywhere). Readable once such a signal has come since the last TakeSignalWakes; look at
// the flags after taking them. -1 before the first CatchBreakSignals.
int SignalWakeDescriptor();
void TakeSignalWakes();
// For a signal handler: async-signal-safe.
void WakeSignalWait();
