// The choice of backend for a program run from a shell: the terminal, or the stream when input
// or output is not a terminal. A build with a backend of its own (the page) links neither.
#include "terminal/console_start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_backend.h"
#include "terminal/terminal_backend.h"

void StartConsole(Console& console, std::string_view programName) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    StartConsoleWith(console, StreamBackend(), programName);
    return;
  }
  TerminalRefusal refusal;
  ConsoleBackend* terminal = TerminalBackend(programName, refusal);
  if (terminal == nullptr) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(refusal.length), refusal.text.data());
    std::exit(UnusableTerminalStatus);
  }
  StartConsoleWith(console, *terminal, programName);
}
