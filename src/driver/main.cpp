// qxedit: a level editor for Quibrix, the TI-85 brick-breaking game.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/program.h"

#ifndef QX_VERSION
#define QX_VERSION "1.0"
#endif

namespace {

constexpr int UsageStatus = 64;  // EX_USAGE: a calling script can tell a wrong call from a run

const char Usage[] = "usage: qxedit [LEVELFILE.85S]\n";

void PrintHelp() {
  std::fputs(Usage, stdout);
  std::fputs(
      "Edits the 25 levels of Quibrix, the TI-85 brick-breaking game.\n"
      "With a level file (a TI-85 link file holding the string QXLEVELS) the levels come from\n"
      "it; without one the editor starts from the 25 built-in levels. Q saves the set as\n"
      "QXLEVELS.ASM in the current directory and ends with status 2; Esc ends with 0 and\n"
      "writes nothing. Press h in the editor for the keys.\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs(Usage, stderr);
    return UsageStatus;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("qxedit " QX_VERSION);
    return 0;
  }
  // A file size limit must make a write of the source fail, not kill the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  // Nor may a reader that went away: a write to a closed pipe is a write fault like any other,
  // and the screen printed at the end is only for the user to keep.
  std::signal(SIGPIPE, SIG_IGN);
  StartConsole();
  RunProgram(argc, argv);
}
