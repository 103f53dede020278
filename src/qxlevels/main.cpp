// qxlevels: the level set between the calculator's files and the editor's source, both ways,
// and a look at it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/ending_signals.h"
#include "io/io_error.h"
#include "qxlevels/commands.h"

namespace {

// Default names for both directions: pack reads the first and writes the second, unpack does the
// reverse. show falls back on the source as well.
constexpr char DefaultSource[] = "QXLEVELS.ASM";
constexpr char DefaultLevelFile[] = "QXLEVELS.85S";

// PrintHelp and Usage both print this text after a lead of their own. Each line must end in a
// newline, since Usage splits there, and the seven spaces that start the later lines match the
// width of "usage: ".
constexpr char Synopsis[] =
    "qxlevels pack [SOURCE] [-o OUTPUT] [--no-backup]\n"
    "       qxlevels import FILE [-o OUTPUT] [--no-backup]\n"
    "       qxlevels unpack [FILE] [-o OUTPUT] [--no-backup]\n"
    "       qxlevels pick PICK... -o OUTPUT [--no-backup]\n"
    "       qxlevels diff A B [--ascii]\n"
    "       qxlevels show [FILE] [--ascii | --png PICTURE]\n";

void PrintHelp() {
  std::printf("usage: %s", Synopsis);
  std::fputs(
      "       qxlevels -h | --help | --version\n"
      "\n"
      "pack    reads the assembler source of a Quibrix level set, as qxedit writes it\n"
      "        (default QXLEVELS.ASM), and writes the TI-85 level file, the string\n"
      "        variable QXLEVELS (default QXLEVELS.85S).\n"
      "import  reads a TI-85 file as a link program saves it from the calculator\n"
      "        (any comment, QXLEVELS alone or in a group) and writes the level file\n"
      "        pack would write (default QXLEVELS.85S), which qxedit opens.\n"
      "unpack  writes the source qxedit's quit-and-save writes for a level file\n"
      "        (default QXLEVELS.85S to QXLEVELS.ASM).\n"
      "pick    makes a set of 25 levels taken in order from level files, sources or\n"
      "        the built-in levels: mine.85s:1-10 old.ASM:3,5,7 default:14-25.\n"
      "        An OUTPUT ending in .ASM (any case) gets a source, any other a level\n"
      "        file.\n"
      "diff    names the levels that differ between two sets and shows them side by\n"
      "        side, the differing bricks marked with ^.\n"
      "show    prints the 25 levels of a level file or a source (default\n"
      "        QXLEVELS.ASM), five across; --ascii draws with plain ASCII, as outside a\n"
      "        UTF-8 locale; --png writes them as a PNG picture instead.\n"
      "\n"
      "A FILE may be a level file, a source, 'default' (the built-in levels) or '-'\n"
      "(standard input); an OUTPUT '-' is standard output. An output is replaced only\n"
      "when the new file is complete, never when it is the input itself; the old one\n"
      "is kept as OUTPUT~ unless --no-backup.\n"
      "\n"
      "Exit status: 0 done, 64 wrong call, 65 refused input, pick or no level set,\n"
      "66 no such input, 73 output cannot be created or is the input, 74 read or\n"
      "write failed. diff: 0 the same, 1 different, 2 trouble.\n",
      stdout);
}

// What a command line may hold besides the command: names, -o OUTPUT, --no-backup, --ascii,
// --png PICTURE, and -- before names that begin with -.
struct Arguments {
  // One place more than a set has levels, so that a 26th pick still parses and RunCommand can
  // refuse it with its own message. A 27th name fails in Parse and gets the usage.
  const char* names[LevelCount + 1]{};
  int nameCount = 0;
  // Null means the option was not given. TakeValue relies on that to refuse a second -o or --png.
  const char* output = nullptr;
  const char* png = nullptr;
  bool noBackup = false;
  bool ascii = false;
};

// One bit an option. An option whose bit the command did not set falls through to Parse's last
// branch and is refused like an unknown one.
enum Allowed : unsigned { AllowOutput = 1, AllowBackup = 2, AllowAscii = 4, AllowPng = 8 };

// Steps i onto the value, so that Parse's loop does not take it for a name. The value is not
// examined: "-o -" means standard output, and "-o --no-backup" writes a file called --no-backup.
// False when the option is repeated or nothing follows it.
bool TakeValue(int count, char** arguments, int& i, const char*& value) {
  if (value != nullptr || i + 1 == count) return false;
  value = arguments[++i];
  return true;
}

// Sorts the arguments after the command into names and options, which may be mixed in any order.
// On false, parsed may be partly filled, and the callers go straight to Usage. maxNames must not
// exceed the size of Arguments::names.
bool Parse(int count, char** arguments, unsigned allowed, int maxNames, Arguments& parsed) {
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    // "-" is standard input, "-:3" a pick from it.
    bool option = !optionsEnd && argument[0] == '-' && argument[1] != '\0' && argument[1] != ':';
    // An empty argument counts as a name too, as does everything after "--".
    if (!option) {
      if (parsed.nameCount == maxNames) return false;
      parsed.names[parsed.nameCount++] = argument;
    } else if (std::strcmp(argument, "--") == 0) {
      // Only the first "--" gets here; a second one is already a name.
      optionsEnd = true;
    } else if ((allowed & AllowOutput) && std::strcmp(argument, "-o") == 0) {
      if (!TakeValue(count, arguments, i, parsed.output)) return false;
    } else if ((allowed & AllowPng) && std::strcmp(argument, "--png") == 0) {
      if (!TakeValue(count, arguments, i, parsed.png)) return false;
    } else if ((allowed & AllowBackup) && std::strcmp(argument, "--no-backup") == 0) {
      parsed.noBackup = true;
    } else if ((allowed & AllowAscii) && std::strcmp(argument, "--ascii") == 0) {
      parsed.ascii = true;
    } else {
      return false;
    }
  }
  // Tested after the loop, so that --ascii and --png exclude each other in either order.
  return !(parsed.ascii && parsed.png != nullptr);
}

// The synopsis again, its lines under the first after the longer lead.
int Usage(int status = ExitUsage) {
  // This lead is 17 characters wide: ten for "qxlevels: " and seven for "usage: ". The later lines
  // bring seven spaces of their own, so the loop adds ten.
  std::fputs("qxlevels: usage: ", stderr);
  for (const char* line = Synopsis; *line != '\0';) {
    // Never null, because every line of Synopsis ends in a newline.
    const char* end = std::strchr(line, '\n');
    if (line != Synopsis) std::fprintf(stderr, "%10s", "");
    std::fwrite(line, 1, static_cast<size_t>(end + 1 - line), stderr);
    line = end + 1;
  }
  std::fputs("Try 'qxlevels --help' for more information.\n", stderr);
  return status;
}

const char* NameOr(const Arguments& parsed, const char* fallback) {
  return parsed.nameCount > 0 ? parsed.names[0] : fallback;
}

// The fallback may be null only where the command insists on -o, as pick does.
Output OutputOf(const Arguments& parsed, const char* fallback) {
  return {parsed.output != nullptr ? parsed.output : fallback, !parsed.noBackup};
}

// Each command parses with its own set of options and its own limit of names before any file is
// touched. The command must match exactly; anything else ends in the usage at the bottom.
int RunCommand(const char* command, int count, char** arguments) {
  Arguments parsed;
  constexpr unsigned Writes = AllowOutput | AllowBackup;
  if (std::strcmp(command, "pack") == 0) {
    if (!Parse(count, arguments, Writes, 1, parsed)) return Usage();
    return PackLevels(NameOr(parsed, DefaultSource), OutputOf(parsed, DefaultLevelFile));
  }
  if (std::strcmp(command, "import") == 0) {
    // import has no default input, so a missing name is a wrong call here, where pack and unpack
    // fall back on one.
    if (!Parse(count, arguments, Writes, 1, parsed) || parsed.nameCount != 1) return Usage();
    return ImportLevels(parsed.names[0], OutputOf(parsed, DefaultLevelFile));
  }
  if (std::strcmp(command, "unpack") == 0) {
    if (!Parse(count, arguments, Writes, 1, parsed)) return Usage();
    return UnpackLevels(NameOr(parsed, DefaultLevelFile), OutputOf(parsed, DefaultSource));
  }
  if (std::strcmp(command, "pick") == 0) {
    if (!Parse(count, arguments, Writes, LevelCount + 1, parsed) || parsed.nameCount == 0 ||
        parsed.output == nullptr)
      return Usage();
    // Each pick takes at least one level, so 26 picks cannot fit. They are refused as input (65),
    // not as a wrong call (64), and before any file is read.
    if (parsed.nameCount > LevelCount) {
      std::fputs("qxlevels: the picks make more than 25 levels\n", stderr);
      return ExitRefused;
    }
    return PickLevels(parsed.names, parsed.nameCount, OutputOf(parsed, nullptr));
  }
  if (std::strcmp(command, "diff") == 0) {
    // diff uses 1 for "different", so its wrong calls return ExitTrouble instead of the usual
    // usage status.
    if (!Parse(count, arguments, AllowAscii, 2, parsed) || parsed.nameCount != 2) return Usage(ExitTrouble);
    return DiffLevels(parsed.names[0], parsed.names[1], parsed.ascii);
  }
  if (std::strcmp(command, "show") == 0) {
    if (!Parse(count, arguments, AllowAscii | AllowPng, 1, parsed)) return Usage();
    // ShowPng asks for no backup itself, which is why show does not accept --no-backup.
    if (parsed.png != nullptr) return ShowPng(NameOr(parsed, DefaultSource), parsed.png);
    return ShowLevels(NameOr(parsed, DefaultSource), parsed.ascii);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Help wins over every other check, so "pick -h" prints it although -o is missing. The scan does
  // not know which arguments are values: "pack -o -h" prints help too. After "--", -h is an
  // ordinary name.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      return ExitDone;
    }
  // Counts only when it stands alone. With more arguments, "--version" reaches RunCommand as an
  // unknown command and gets the usage.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("qxlevels " QX_VERSION "\n" QX_COPYRIGHT "\n"
               "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n",
               stdout);
    return ExitDone;
  }
  // A file size limit must make the write fail and be reported, not kill the program halfway;
  // a reader of the output that has gone is a write failure like any other (74).
  std::signal(SIGXFSZ, SIG_IGN);
  // With the signal ignored, write returns an error instead, which WriteStandardOutput reports.
  // Both signals must be set before RunCommand writes anything.
  std::signal(SIGPIPE, SIG_IGN);
  // Any other signal that ends the program takes a half-written file along.
  CatchEndingSignals(nullptr, {});
  // With a command alone the count is 0, and the defaults apply.
  int status = RunCommand(argv[1], argc - 2, argv + 2);
  // A file saved, though not in every respect (its directory not flushed, its owner not kept).
  if (std::string_view notice = PendingIoNotice(); !notice.empty())
    std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(notice.size()), notice.data());
  // The notice does not change the status: a file that was saved still counts as done.
  return status;
}
