// qxlevels' two commands. Each gives the exit status; messages go to standard error.
#pragma once

// Exit statuses, after the BSD sysexits a calling script may know.
constexpr int ExitDone = 0;
constexpr int ExitUsage = 64;       // EX_USAGE: a wrong call
constexpr int ExitRefused = 65;     // EX_DATAERR: a refused source, or a file that holds no level set
constexpr int ExitNoInput = 66;     // EX_NOINPUT: the input does not exist or cannot be opened
constexpr int ExitCannotCreate = 73;  // EX_CANTCREAT: the output cannot be created
constexpr int ExitIoError = 74;     // EX_IOERR: a read or write failed

// Reads the assembler source and writes the TI-85 level file in its place, in one step.
int PackLevels(const char* source, const char* output);
// Prints the level set of a TI-85 level file or a source as a picture.
int ShowLevels(const char* file, bool ascii);
