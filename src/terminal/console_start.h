// The choice of backend for a program run from a shell.
#pragma once

#include <string_view>

#include "console/console.h"

// Picks the terminal backend when standard input and output are both terminals, else the stream,
// and starts the run's console on it; `programName` begins every report to standard error. A
// terminal that cannot place the cursor ends the run at once: one line on standard error, and
// this status (EX_CONFIG: the terminal type is set wrongly), nothing read or written.
constexpr int UnusableTerminalStatus = 78;
void StartConsole(Console& console, std::string_view programName);
