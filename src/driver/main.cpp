// qxedit: a level editor for Quibrix, the TI-85 brick-breaking game.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/program.h"
#include "io/version.h"
#include "terminal/console_start.h"

namespace {

constexpr int UsageStatus = 64;  // EX_USAGE: a calling script can tell a wrong call from a run

const char Usage[] = "usage: qxedit [LEVELFILE.85S]\n";

void PrintHelp() {
  std::fputs(Usage, stdout);
  std::fputs(
      "Edits the 25 levels of Quibrix, the TI-85 brick-breaking game.\n"
      "With a level file (a TI-85 link file holding the string QXLEVELS) or the\n"
      "editor's own save (QXLEVELS.ASM) the levels come from it; without one the\n"
      "editor starts from the 25 built-in levels. A file received from the\n"
      "calculator becomes a level file with 'qxlevels import FILE'.\n"
      "Q saves the set as QXLEVELS.ASM in the current directory, keeping a different\n"
      "one it replaces as QXLEVELS.ASM~; Esc quits and writes nothing. Press h in the\n"
      "editor for the keys.\n"
      "\n"
      "  -h, --help   show this help and exit\n"
      "  --version    show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0    quit with Esc (nothing written), or the level file does not exist or\n"
      "       is not a level set\n"
      "  2    quit with save: QXLEVELS.ASM was written\n"
      "  3    input/output error: a file cannot be opened for reading\n"
      "  5    input/output error: QXLEVELS.ASM cannot be created\n"
      "  64   wrong command line\n"
      "  78   the terminal cannot place the cursor (TERM=dumb); nothing read or written\n"
      "  100  input/output error: a read failed\n"
      "  101  input/output error: a write fell short (disk full, file size limit)\n"
      "  103  input/output error: a file was used or closed that is not open\n"
      "  255  the break key, a signal or the end of input ended the run; nothing saved\n",
      stdout);
}

bool IsHelpOption(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "qxedit: %sTry 'qxedit --help' for more information.\n", Usage);
    return UsageStatus;
  }
  if (argc == 2 && IsHelpOption(argv[1])) {
    PrintHelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintVersion("qxedit");
    return 0;
  }
  // A file size limit must make a write of the source fail, not kill the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  // Nor may a reader that went away: a write to a closed pipe is a write fault like any other,
  // and the screen printed at the end is only for the user to keep.
  std::signal(SIGPIPE, SIG_IGN);
  EditorState editor;  // the run's whole state, its console included
  StartConsole(editor.console, ProgramName);
  RunProgram(editor, argc, argv);
}
