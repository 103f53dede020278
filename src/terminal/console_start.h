// The choice of backend for a program run from a shell.
#pragma once

// Picks the terminal backend when standard input and output are both terminals, else the stream.
// A terminal that cannot place the cursor ends the run at once: one line on standard error, and
// this status (EX_CONFIG: the terminal type is set wrongly), nothing read or written.
constexpr int UnusableTerminalStatus = 78;
void StartConsole();
