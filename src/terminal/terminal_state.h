// The one owner of the terminal's state: the modes saved at start, what undoes full-screen mode,
// and the signals. Every way out of the program passes through RestoreTerminal, which may run
// any number of times and from a signal handler.
#pragma once

#include <string_view>

// Remembers the terminal modes of standard input and output as they are now, and installs the
// signal handlers: SIGINT, SIGTERM, SIGHUP and SIGQUIT only raise the break flag
// (io/ending_signals.h); every other signal whose default is to end the process (SIGSEGV,
// SIGUSR1, SIGALRM, SIGXCPU, ...), unless it is ignored, restores the terminal, removes a save's
// temporary file and then ends the process by the same signal.
void TakeChargeOfTerminal();

// Puts standard input into raw mode: no echo, no line editing, no signal keys, no flow control.
void EnterRawMode();

// What RestoreTerminal writes to leave full-screen mode; copied, so any string will do.
void SetLeaveSequence(std::string_view bytes);
// From now on RestoreTerminal writes the leave sequence (until it has done so once).
void MarkFullScreen();

// Leaves full-screen mode and puts the saved modes back. Idempotent and async-signal-safe.
void RestoreTerminal();

// From now on SIGTSTP only raises a flag: the key wait then leaves full-screen mode, stops, and
// comes back when continued. SIGWINCH, likewise, only raises a flag for the key wait to see.
void CatchStopAndResizeSignals();
// True once for each SIGTSTP that arrived.
bool TakeStopRequest();
// True once after any number of SIGWINCH: the terminal's size may have changed.
bool TakeResizeRequest();
// Stops the process until it is continued; the caller has restored the terminal first.
void StopProcess();
