// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
#include "link/command_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/link_commands.h"

namespace {

// Used in both directions: the file send reads, and the one receive writes, when the call names
// none. PrintHelp spells the name out again.
constexpr char DefaultLevelFile[] = "QXLEVELS.85S";
constexpr int MaxTimeout = 3600;

// What Parse gathers. receive must be set before Parse runs, because it decides which options and
// operands are accepted. A null file or output means the call gave none, and RunQxlink then puts
// in DefaultLevelFile. The pointers refer to argv's own strings.
struct LinkCall {
  bool receive = false;
  const char* file = nullptr;  // send's FILE
  const char* output = nullptr;
  bool noBackup = false;
  LinkOptions options;
};

// A wrong call's message: the first line names the mistake, the second says where to look.
[[gnu::format(printf, 1, 2)]] bool Mistake(const char* format, ...) {
  std::fputs("qxlink: ", stderr);
  va_list values;
  va_start(values, format);
  std::vfprintf(stderr, format, values);
  va_end(values);
  std::fputs("\nTry 'qxlink --help' for more information.\n", stderr);
  // The constant false lets a parser report and fail in one statement.
  return false;
}

bool TakeTimeout(const char* text, int& seconds) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // Text without digits leaves end at text, and a tail as in "60s" leaves *end nonzero. A number
  // too large for long comes back as LONG_MAX, which the range test refuses. seconds keeps its old
  // value on every refusal.
  if (end == text || *end != '\0' || value < 1 || value > MaxTimeout) return false;
  seconds = static_cast<int>(value);
  return true;
}

// The option at arguments[i] and its value; false after the message.
bool TakeOption(const char* command, int count, char** arguments, int& i, LinkCall& call) {
  const char* option = arguments[i];
  bool receiveOnly = std::strcmp(option, "-o") == 0 || std::strcmp(option, "--no-backup") == 0;
  // Tested before the value is fetched, so "send -o" is told that the option does not belong to
  // send, not that a value is missing.
  if (receiveOnly && !call.receive) return Mistake("%s: %s is not an option of %s", command, option, command);
  if (std::strcmp(option, "--no-backup") == 0) {
    call.noBackup = true;
    return true;
  }
  bool known = receiveOnly || std::strcmp(option, "--cable") == 0 || std::strcmp(option, "--timeout") == 0;
  if (!known) return Mistake("%s: unknown option '%s'", command, option);
  if (i + 1 == count) return Mistake("%s: %s needs a value", command, option);
  // Moves Parse's own index onto the value, so its loop goes on after the pair. The value is taken
  // as it stands, even when it begins with '-'.
  const char* value = arguments[++i];
  if (std::strcmp(option, "-o") == 0) {
    // A second -o is refused, while a later --cable or --timeout replaces the earlier one.
    if (call.output != nullptr) return Mistake("%s: -o given twice", command);
    call.output = value;
  } else if (std::strcmp(option, "--cable") == 0) {
    if (!ParseCable(value, call.options.cable))
      return Mistake("%s: unknown cable '%s' (usb, grey:N, black:N, parallel:N, vti:N; N 1 to 4)", command, value);
  } else if (!TakeTimeout(value, call.options.timeoutSeconds)) {
    return Mistake("%s: --timeout takes whole seconds, 1 to %d, not '%s'", command, MaxTimeout, value);
  }
  return true;
}

bool Parse(int count, char** arguments, LinkCall& call) {
  const char* command = call.receive ? "receive" : "send";
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    // After the first "--" even a word with a leading '-' is an operand. A lone "-" is an operand
    // without it, which lets send name standard input.
    if (!optionsEnd && std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && argument[0] == '-' && argument[1] != '\0') {
      if (!TakeOption(command, count, arguments, i, call)) return false;
    } else if (call.receive || call.file != nullptr) {
      return Mistake("%s: extra operand '%s'", command, argument);
    } else {
      call.file = argument;
    }
  }
  return true;
}

void PrintHelp() {
  // The cable forms, the default file and the exit statuses are typed out here, so a change to any
  // of them has to be repeated in this text.
  std::fputs(
      "usage: qxlink send [FILE] [--cable CABLE] [--timeout SECONDS]\n"
      "       qxlink receive [-o OUTPUT] [--no-backup] [--cable CABLE]\n"
      "                      [--timeout SECONDS]\n"
      "       qxlink -h | --help | --version\n"
      "\n"
      "send     the level set in FILE (default QXLEVELS.85S; a level file, a source, a\n"
      "         file a link program received, or 'default') to the TI-85 as QXLEVELS,\n"
      "         the bytes qxlevels pack writes; put the TI-85 in receive mode first\n"
      "receive  QXLEVELS sent from the TI-85's link menu to the level file qxlevels\n"
      "         import writes (OUTPUT, default QXLEVELS.85S; an old one whose bytes\n"
      "         differ is kept as OUTPUT~ unless --no-backup)\n"
      "\n"
      "--cable   usb (the USB SilverLink, the default), grey:N or black:N (serial,\n"
      "          /dev/ttyS0 to 3 for N 1 to 4), parallel:N, vti:N (the virtual cable)\n"
      "--timeout the longest a transfer may take, in seconds (default 60)\n"
      "\n"
      "Exit status: 0 done, 1 given up on the calculator, 2 skipped there (it kept its\n"
      "QXLEVELS), 3 no room there, 4 checksum error, 64 wrong call, 65 refused level\n"
      "set, 66 no such input, 69 no cable, 73 output cannot be created, 74 read or\n"
      "write failed, 75 no answer in time, 76 cut halfway, 130 interrupted.\n"
      "More in qxlink(1).\n",
      stdout);
}

void PrintVersion() {
  std::printf("qxlink " QX_VERSION "\n" QX_COPYRIGHT "\n"
              "GPL-2 (version 2 only, as the TI link libraries it links); there is NO WARRANTY.\n");
}

}  // namespace

int RunQxlink(int argc, char** argv) {
  if (argc < 2) {
    Mistake("missing command");
    return ExitUsage;
  }
  // Help is looked for before anything else is judged, so it wins over a wrong command or option;
  // "send --timeout -h" prints it too. A "--" ends the search, which leaves a file named -h
  // reachable.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      return ExitDone;
    }
  if (std::strcmp(argv[1], "--version") == 0) {
    if (argc > 2) {
      Mistake("--version: extra operand '%s'", argv[2]);
      return ExitUsage;
    }
    PrintVersion();
    return ExitDone;
  }
  LinkCall call;
  if (std::strcmp(argv[1], "receive") == 0) call.receive = true;
  else if (std::strcmp(argv[1], "send") != 0) {
    Mistake("unknown command '%s'", argv[1]);
    return ExitUsage;
  }
  // The program name and the command are stepped over; argc is at least 2 here, so the count
  // cannot go below 0.
  if (!Parse(argc - 2, argv + 2, call)) return ExitUsage;
  if (call.receive)
    return ReceiveLevels(call.output != nullptr ? call.output : DefaultLevelFile, !call.noBackup, call.options);
  return SendLevels(call.file != nullptr ? call.file : DefaultLevelFile, call.options);
}
