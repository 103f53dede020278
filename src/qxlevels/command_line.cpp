/*
 * Turns the arguments of qxlevels into one checked call of a command and runs it, or prints the
 * help, the version or what is wrong. Two tables drive it: Commands says which operands and
 * options a command takes and what it writes, and Options says where the call keeps each option.
 * RunQxlevels finds the command's entry, Parse fills a CommandCall from the remaining arguments,
 * Complete checks it as a whole, and only then does the entry's function run, so those functions
 * index operands without checking again. The help's synopses come from the same tables, so a
 * changed entry changes both the parsing and the usage lines.
 */
#include "qxlevels/command_line.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/level_formats.h"
#include "io/version.h"
#include "qxlevels/commands.h"

namespace {

constexpr char DefaultSource[] = "QXLEVELS.ASM";
constexpr char DefaultLevelFile[] = "QXLEVELS.85S";

const char* OperandOr(const CommandCall& call, const char* fallback) {
  return call.operandCount > 0 ? call.operands[0] : fallback;
}

// The second field asks for a backup, the reverse of the option. The fallback may be null only
// where the table requires -o, as it does for pick.
Output OutputOf(const CommandCall& call, const char* fallback) {
  return {call.output != nullptr ? call.output : fallback, !call.noBackup};
}

int RunPack(const CommandCall& call) {
  return PackLevels(OperandOr(call, DefaultSource), OutputOf(call, DefaultLevelFile));
}

int RunImport(const CommandCall& call) { return ImportLevels(call.operands[0], OutputOf(call, DefaultLevelFile)); }

int RunUnpack(const CommandCall& call) {
  return UnpackLevels(OperandOr(call, DefaultLevelFile), OutputOf(call, DefaultSource));
}

// Parse counts operands beyond CommandCall::Capacity without storing them, so the count is checked
// here before the array is handed on. Too many picks are a refused input, not a wrong call, hence
// the different status.
int RunPick(const CommandCall& call) {
  if (call.operandCount > LevelCount) {
    std::fputs("qxlevels: the picks make more than 25 levels\n", stderr);
    return ExitRefused;
  }
  return PickLevels(call.operands, call.operandCount, OutputOf(call, nullptr));
}

int RunDiff(const CommandCall& call) { return DiffLevels(call.operands[0], call.operands[1], call.ascii); }

// The two options never meet here, because the table makes them exclusive and Complete refuses the
// pair.
int RunShow(const CommandCall& call) {
  const char* file = OperandOr(call, DefaultSource);
  return call.png != nullptr ? ShowPng(file, call.png) : ShowLevels(file, call.ascii);
}

constexpr unsigned WriteOptions = OptionOutput | OptionNoBackup;

// Each help line fits in 80 columns after its name's 8 (tests/release_test.sh checks).
constexpr std::array<CommandEntry, 6> Commands = {{
    {"pack", WriteOptions, 0, 0, {"SOURCE"}, 0, 1, WritesLevelFile, RunPack,
     "the editor's source (QXLEVELS.ASM) to the level file (QXLEVELS.85S)", ExitUsage},
    {"import", WriteOptions, 0, 0, {"FILE"}, 1, 1, WritesLevelFile, RunImport,
     "a TI-85 file as a link program saves it to the level file qxedit opens", ExitUsage},
    {"unpack", WriteOptions, 0, 0, {"FILE"}, 0, 1, WritesSource, RunUnpack,
     "the level file (QXLEVELS.85S) to the source qxedit saves (QXLEVELS.ASM)", ExitUsage},
    {"pick", WriteOptions, OptionOutput, 0, {"PICK"}, 1, AnyNumber, WritesLevelFile | WritesSource, RunPick,
     "25 levels from several sets: mine.85s:1-10 old.ASM:3,5,7 default:14-25", ExitUsage},
    {"diff", OptionAscii, 0, 0, {"A", "B"}, 2, 2, 0, RunDiff,
     "the levels that differ between two sets, side by side, marked with ^", ExitTrouble},
    {"show", OptionAscii | OptionPng, 0, OptionAscii | OptionPng, {"FILE"}, 0, 1, 0, RunShow,
     "the 25 levels as a picture (default QXLEVELS.ASM), or a PNG picture", ExitUsage},
}};

// An option, where the call keeps it: a flag, or a value (a file name).
struct OptionEntry {
  // Tested against the option masks of a CommandEntry, and set in the mask that OptionsGiven
  // builds.
  CommandOption bit;
  const char* name;
  const char* valueName;  // none for a flag
  // Exactly one of flag and value is set in each entry; the code looks at flag first and uses
  // value when flag is null.
  bool CommandCall::*flag;
  const char* CommandCall::*value;
};

// The order here is the order of the options in a synopsis and of the checks in Complete, whatever
// order the person typed them in.
constexpr std::array<OptionEntry, 4> Options = {{
    {OptionOutput, "-o", "OUTPUT", nullptr, &CommandCall::output},
    {OptionNoBackup, "--no-backup", nullptr, &CommandCall::noBackup, nullptr},
    {OptionAscii, "--ascii", nullptr, &CommandCall::ascii, nullptr},
    {OptionPng, "--png", "PICTURE", nullptr, &CommandCall::png},
}};

void AppendOption(SynopsisText& text, const OptionEntry& option) {
  text.Append(option.name);
  if (option.valueName == nullptr) return;
  text.Append(' ');
  text.Append(option.valueName);
}

// Operands past the minimum stand in brackets: pack gives " [SOURCE]", diff " A B". With no upper
// limit only the required names are shown, the last with dots, so pick gives " PICK...".
void AppendOperands(SynopsisText& text, const CommandEntry& command) {
  int shown = command.maxOperands == AnyNumber ? command.minOperands : command.maxOperands;
  for (int i = 0; i < shown; ++i) {
    bool optional = i >= command.minOperands;
    text.Append(optional ? " [" : " ");
    text.Append(command.operandNames[i]);
    if (command.maxOperands == AnyNumber && i == shown - 1) text.Append("...");
    if (optional) text.Append(']');
  }
}

// Of options one at most may be given: all of them in the place of the first, "[--a | --b X]".
void AppendExclusiveOptions(SynopsisText& text, const CommandEntry& command) {
  // The first option opens the bracket and each later one is set off by a bar. The bracket is
  // closed whether or not an option was found, so the command must have at least one exclusive
  // option.
  const char* lead = " [";
  for (const OptionEntry& option : Options) {
    if (!(command.exclusiveOptions & option.bit)) continue;
    text.Append(lead);
    AppendOption(text, option);
    lead = " | ";
  }
  text.Append(']');
}

// A wrong call's message: the first line names the mistake, the second says where to look.
// False, for the caller to give up with.
[[gnu::format(printf, 1, 2)]] bool Mistake(const char* format, ...) {
  std::fputs("qxlevels: ", stderr);
  va_list values;
  va_start(values, format);
  std::vfprintf(stderr, format, values);
  va_end(values);
  std::fputs("\nTry 'qxlevels --help' for more information.\n", stderr);
  return false;
}

// The option's value into its place in the call; false after the message that says what is wrong.
bool TakeOption(const CommandEntry& command, const OptionEntry& option, int count, char** arguments, int& i,
                CommandCall& call) {
  // A flag may be repeated without harm; a value may not, since the second would silently replace
  // the first.
  if (option.flag != nullptr) {
    call.*option.flag = true;
    return true;
  }
  // A reference to the pointer inside the call, so the assignment below stores the value there.
  // Not null means the option was already given.
  const char*& value = call.*option.value;
  if (value != nullptr) return Mistake("%s: %s given twice", command.name, option.name);
  if (i + 1 == count) return Mistake("%s: %s needs a file name", command.name, option.name);
  // Moving i on makes the loop in Parse skip the value. The next argument is taken whatever it
  // looks like: in "-o --ascii" the output is named --ascii.
  value = arguments[++i];
  return true;
}

// The arguments after the command: names, the command's options, and -- before names that
// begin with -. False after the message that says what is wrong.
bool Parse(const CommandEntry& command, int count, char** arguments, CommandCall& call) {
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    // "-" is standard input, "-:3" a pick from it.
    bool option = !optionsEnd && argument[0] == '-' && argument[1] != '\0' && argument[1] != ':';
    if (!option) {
      if (call.operandCount == command.maxOperands)
        return Mistake("%s: extra operand '%s'", command.name, argument);
      // Counted even when there is no room to store it, so that the command can still see that
      // there were too many.
      if (call.operandCount < CommandCall::Capacity) call.operands[call.operandCount] = argument;
      ++call.operandCount;
      continue;
    }
    // Only the first -- ends the options; a second one is an operand like any other.
    if (std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
      continue;
    }
    // Names must match exactly, so a value joined to its option, as in "-oout.85s", is an unknown
    // option.
    const OptionEntry* known = nullptr;
    for (const OptionEntry& entry : Options)
      if (std::strcmp(argument, entry.name) == 0) known = &entry;
    if (known == nullptr) return Mistake("%s: unknown option '%s'", command.name, argument);
    // An option of another command gets its own message: "pack --png x" is told that --png is not
    // an option of pack.
    if ((command.options & known->bit) == 0)
      return Mistake("%s: %s is not an option of %s", command.name, argument, command.name);
    if (!TakeOption(command, *known, count, arguments, i, call)) return false;
  }
  return true;
}

// The kind of file an OUTPUT's name asks for: NAME.ASM (any case) a source, NAME.85 and a letter
// (a TI-85 file's: .85S, .85G, .85B, ...) a level file; any other name neither.
unsigned KindNamed(std::string_view name) {
  if (formats::FormatOfName(name) == formats::Format::AsmSource) return WritesSource;
  // A shorter name cannot end in .85 and a letter, and the subtraction below would wrap around.
  if (name.size() < 4) return 0;
  std::string_view end = name.substr(name.size() - 4);
  // Setting this bit folds ASCII capitals to small letters: S (0x53) becomes s (0x73). The digit 5
  // (0x35) stays as it is and falls outside a to z.
  char letter = static_cast<char>(end[3] | 0x20);
  if (end.substr(0, 3) == ".85" && letter >= 'a' && letter <= 'z') return WritesLevelFile;
  return 0;
}

// No file's name lies about what it holds: a source written as out.85s would be sent to the
// calculator, a level file written as out.asm opened as a source. False after the message.
bool NamedForWhatItWrites(const CommandEntry& command, const CommandCall& call) {
  // Standard output has no name to judge, and the default names already fit what their commands
  // write.
  if (call.output == nullptr || std::strcmp(call.output, "-") == 0) return true;
  unsigned named = KindNamed(call.output);
  // pick has both bits in writes, so it passes with either kind of name.
  if (named == 0 || (command.writes & named)) return true;
  if (named == WritesSource)
    return Mistake("%s: -o %s names a source; %s writes a level file, to a name not ending in .ASM", command.name,
                   call.output, command.name);
  return Mistake("%s: -o %s names a level file; %s writes a source, to a name not ending in .85 and a letter",
                 command.name, call.output, command.name);
}

unsigned OptionsGiven(const CommandCall& call) {
  unsigned given = 0;
  for (const OptionEntry& option : Options)
    if (option.flag != nullptr ? call.*option.flag : call.*option.value != nullptr) given |= option.bit;
  return given;
}

// What the call lacks or holds too much of once it is read whole; false after the message.
bool Complete(const CommandEntry& command, const CommandCall& call) {
  unsigned given = OptionsGiven(call);
  // The first exclusive option found; a second one makes the call a mistake that names both.
  const OptionEntry* first = nullptr;
  for (const OptionEntry& option : Options) {
    if (!(given & command.exclusiveOptions & option.bit)) continue;
    if (first != nullptr) return Mistake("%s: either %s or %s, not both", command.name, first->name, option.name);
    first = &option;
  }
  if (call.operandCount < command.minOperands) {
    const char* const* names = command.operandNames;
    if (call.operandCount == 0 && command.minOperands == 2)
      return Mistake("%s: missing operands %s and %s", command.name, names[0], names[1]);
    if (call.operandCount == 0)
      return Mistake("%s: missing operand %s", command.name, names[0]);
    // At least one operand is there by now, so the last one can be quoted: "diff a.85s" is told
    // that B is missing after 'a.85s'.
    return Mistake("%s: missing operand %s after '%s'", command.name, names[call.operandCount],
                     call.operands[call.operandCount - 1]);
  }
  // The message prints valueName, so a required option must be one that takes a value.
  for (const OptionEntry& option : Options)
    if ((command.requiredOptions & option.bit) && !(given & option.bit))
      return Mistake("%s: %s %s is required", command.name, option.name, option.valueName);
  return NamedForWhatItWrites(command, call);
}

void PrintHelp() {
  // Only the first line carries this word; the empty lead after it is padded to the same seven
  // columns, which keeps the synopses aligned.
  const char* lead = "usage: ";
  for (const CommandEntry& command : Commands) {
    SynopsisText synopsis = CommandSynopsis(command);
    std::printf("%-7sqxlevels %.*s\n", lead, static_cast<int>(synopsis.length), synopsis.chars.data());
    lead = "";
  }
  std::fputs("       qxlevels -h | --help | --version\n\n", stdout);
  for (const CommandEntry& command : Commands) std::printf("%-8s%s\n", command.name, command.help);
  std::fputs(
      "\n"
      "A FILE may be a level file, a source, 'default' (the built-in levels) or '-'\n"
      "(standard input); an OUTPUT '-' is standard output. An OUTPUT named NAME.ASM\n"
      "(any case) holds a source and NAME.85? a level file: pick writes the kind the\n"
      "name asks for (a level file for any other name, and for '-'), the other\n"
      "commands write their own kind and refuse with 64 a name that asks for the other.\n"
      "An output is replaced only when the new file is complete, never when it is\n"
      "the input itself; an old one whose bytes differ is kept as OUTPUT~ unless\n"
      "--no-backup. A PICTURE replaces only a PNG (or an empty file), kept as\n"
      "PICTURE~. show --ascii draws with plain ASCII, as outside a UTF-8 locale.\n"
      "More in qxlevels(1).\n"
      "\n"
      "Exit status: 0 done, 64 wrong call, 65 refused input, pick or no level set,\n"
      "66 no such input, 73 output cannot be created, is the input or (a PICTURE)\n"
      "no PNG, 74 read or write failed, also of level data whose reader left (show\n"
      "and diff then end quietly). diff: 0 the same, 1 different, 2 trouble.\n",
      stdout);
}

bool IsHelpOption(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

}  // namespace

// The table lives as long as the program, so the span stays valid for the caller.
std::span<const CommandEntry> CommandTable() { return Commands; }

// Gives for pick "pick PICK... -o OUTPUT [--no-backup]": a required option stands without
// brackets.
SynopsisText CommandSynopsis(const CommandEntry& command) {
  SynopsisText text;
  text.Append(command.name);
  AppendOperands(text, command);
  // The exclusive options are written together where the first of them comes, so the others are
  // passed over when the loop reaches them.
  bool exclusiveShown = false;
  for (const OptionEntry& option : Options) {
    if (!(command.options & option.bit)) continue;
    if (command.exclusiveOptions & option.bit) {
      if (!exclusiveShown) AppendExclusiveOptions(text, command);
      exclusiveShown = true;
      continue;
    }
    bool required = command.requiredOptions & option.bit;
    text.Append(required ? " " : " [");
    AppendOption(text, option);
    if (!required) text.Append(']');
  }
  return text;
}

int RunQxlevels(int argc, char** argv) {
  if (argc < 2) {
    Mistake("missing command");
    return ExitUsage;
  }
  // Help wins over any mistake, since it is looked for before the command is: "-h" counts anywhere
  // before --, even after an unknown command or where an option's value would stand.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (IsHelpOption(argv[i])) {
      PrintHelp();
      return ExitDone;
    }
  // Only as the first argument; after a command, Parse refuses it as an unknown option.
  if (std::strcmp(argv[1], "--version") == 0) {
    if (argc > 2) {
      Mistake("--version: extra operand '%s'", argv[2]);
      return ExitUsage;
    }
    PrintVersion("qxlevels");
    return ExitDone;
  }
  for (const CommandEntry& command : Commands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    CommandCall call;
    // The status comes from the entry because diff keeps 1 for sets that differ and reports a
    // wrong call as trouble, while the others give ExitUsage.
    if (!Parse(command, argc - 2, argv + 2, call) || !Complete(command, call)) return command.usageStatus;
    return command.run(call);
  }
  Mistake("unknown command '%s'", argv[1]);
  return ExitUsage;
}
