// qxlevels: the level set from the editor's source to the calculator's file, and a look at it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/ending_signals.h"
#include "io/io_error.h"
#include "qxlevels/commands.h"

namespace {

constexpr char DefaultSource[] = "QXLEVELS.ASM";
constexpr char DefaultLevelFile[] = "QXLEVELS.85S";

int Usage() {
  std::fputs("qxlevels: usage: qxlevels pack [SOURCE] [-o OUTPUT]\n"
             "                qxlevels show [FILE] [--ascii]\n"
             "Try 'qxlevels --help' for more information.\n",
             stderr);
  return ExitUsage;
}

void PrintHelp() {
  std::fputs(
      "usage: qxlevels pack [SOURCE] [-o OUTPUT]\n"
      "       qxlevels show [FILE] [--ascii]\n"
      "       qxlevels -h | --help | --version\n"
      "\n"
      "pack  reads the assembler source of a Quibrix level set, as qxedit writes it\n"
      "      (default QXLEVELS.ASM), and writes the TI-85 level file, the string\n"
      "      variable QXLEVELS (default QXLEVELS.85S). The old file is replaced only\n"
      "      when the new one is complete.\n"
      "show  prints the 25 levels of a level file or a source (default QXLEVELS.ASM),\n"
      "      five across; --ascii draws with plain ASCII, as outside a UTF-8 locale.\n"
      "\n"
      "Exit status: 0 done, 64 wrong call, 65 refused source or no level set,\n"
      "66 no such input, 73 output cannot be created, 74 read or write failed.\n",
      stdout);
}

int Pack(int count, char** arguments) {
  const char* source = nullptr;
  const char* output = nullptr;
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!optionsEnd && std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && std::strcmp(argument, "-o") == 0) {
      if (output != nullptr || i + 1 == count) return Usage();
      output = arguments[++i];
    } else if ((optionsEnd || argument[0] != '-') && source == nullptr) {
      source = argument;
    } else {
      return Usage();
    }
  }
  return PackLevels(source ? source : DefaultSource, output ? output : DefaultLevelFile);
}

int Show(int count, char** arguments) {
  const char* file = nullptr;
  bool ascii = false;
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!optionsEnd && std::strcmp(argument, "--") == 0)
      optionsEnd = true;
    else if (!optionsEnd && std::strcmp(argument, "--ascii") == 0)
      ascii = true;
    else if ((optionsEnd || argument[0] != '-') && file == nullptr)
      file = argument;
    else
      return Usage();
  }
  return ShowLevels(file ? file : DefaultSource, ascii);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      return ExitDone;
    }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("qxlevels " QX_VERSION "\n" QX_COPYRIGHT "\n"
               "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n",
               stdout);
    return ExitDone;
  }
  // A file size limit must make the write fail and be reported, not kill the program halfway;
  // a reader of the output that has gone is a write failure like any other (74).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Any other signal that ends the program takes a half-written file along.
  CatchEndingSignals(nullptr, {});
  int status = ExitUsage;
  if (std::strcmp(argv[1], "pack") == 0)
    status = Pack(argc - 2, argv + 2);
  else if (std::strcmp(argv[1], "show") == 0)
    status = Show(argc - 2, argv + 2);
  else
    return Usage();
  // A file saved, though not in every respect (its directory not flushed, its owner not kept).
  if (std::string_view notice = PendingIoNotice(); !notice.empty())
    std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(notice.size()), notice.data());
  return status;
}
