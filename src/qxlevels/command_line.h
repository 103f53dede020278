// qxlevels' command line: one table of its commands, from which the usage messages, --help and
// the dispatch all come. A new command is one row, its handler and its lines in the manual page.
#pragma once

#include <span>

#include "level/fixed_text.h"
#include "level/level.h"

// The options a command may take, as bits of CommandEntry::options.
enum CommandOption : unsigned {
  OptionOutput = 1,    // -o OUTPUT
  OptionNoBackup = 2,  // --no-backup
  OptionAscii = 4,     // --ascii
  OptionPng = 8,       // --png PICTURE
};

// What a command writes to its OUTPUT, as bits of CommandEntry::writes. An OUTPUT named NAME.ASM
// (any case) holds a source and NAME.85? a level file: a command that writes both writes the one
// its name asks for (a level file for any other name and for "-"); one that writes one kind
// refuses a name that asks for the other.
enum OutputKind : unsigned {
  WritesLevelFile = 1,
  WritesSource = 2,
};

// A command line taken apart: the operands in order, then the options given.
struct CommandCall {
  static constexpr int Capacity = LevelCount + 1;
  const char* operands[Capacity]{};
  int operandCount = 0;  // all of them; only the first Capacity are kept
  const char* output = nullptr;
  const char* png = nullptr;
  bool noBackup = false;
  bool ascii = false;
};

constexpr int AnyNumber = -1;  // as maxOperands: PICK...

struct CommandEntry {
  const char* name;
  unsigned options;             // CommandOption bits it takes
  unsigned requiredOptions;     // of those, the ones it cannot do without
  unsigned exclusiveOptions;    // of those, the ones of which one at most may be given
  const char* operandNames[2];  // for the message that names a missing one
  int minOperands;
  int maxOperands;
  unsigned writes;  // OutputKind bits: an OUTPUT named for another kind is a wrong call
  int (*run)(const CommandCall& call);
  const char* help;  // its line in --help, after the name
  int usageStatus;   // the status of a wrong call: 64, or diff's own 2
};

std::span<const CommandEntry> CommandTable();

// The usage line after "qxlevels ", read off the row: the name, the operands (optional ones in
// brackets), then the options it takes in the order of the options' table (the exclusive ones in
// one bracket, split by |).
using SynopsisText = FixedText<80>;
SynopsisText CommandSynopsis(const CommandEntry& command);

// The whole command line, argv[0] included: help, version, or the command's run. Gives the exit
// status.
int RunQxlevels(int argc, char** argv);
