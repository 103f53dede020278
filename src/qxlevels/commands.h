// qxlevels' commands. Each gives the exit status; messages go to standard error.
#pragma once

#include "level/level.h"

// Exit statuses, after the BSD sysexits a calling script may know. diff has its own: 0 the same,
// 1 different, 2 trouble, as diff and cmp have.
constexpr int ExitDone = 0;
constexpr int ExitUsage = 64;         // EX_USAGE: a wrong call
constexpr int ExitRefused = 65;       // EX_DATAERR: a refused source or pick, or a file that holds no level set
constexpr int ExitNoInput = 66;       // EX_NOINPUT: the input does not exist or cannot be opened
constexpr int ExitCannotCreate = 73;  // EX_CANTCREAT: the output cannot be created, or is the input itself
constexpr int ExitIoError = 74;       // EX_IOERR: a read or write failed
constexpr int ExitSame = 0;
constexpr int ExitDiffer = 1;
constexpr int ExitTrouble = 2;

// What the commands that write a file share: the output ("-": standard output) and whether an
// existing one is kept as OUTPUT~.
struct Output {
  const char* name;
  bool backup = true;
};

// The assembler source to the TI-85 level file.
int PackLevels(const char* source, const Output& output);
// A TI-85 file as a link program saves it to the level file that pack writes.
int ImportLevels(const char* file, const Output& output);
// The level file to the source the editor's quit-and-save writes for it.
int UnpackLevels(const char* file, const Output& output);
// A level set from levels of several sets: FILE:1-10,12 ...
int PickLevels(const char* const* picks, int count, const Output& output);
// Which levels of two sets differ, and how.
int DiffLevels(const char* first, const char* second, bool ascii);
// The level set as a text picture on standard output.
int ShowLevels(const char* file, bool ascii);
// The level set as a PNG picture. An existing PICTURE is replaced only when it is a PNG (or
// empty), and kept as PICTURE~ when its bytes differ.
int ShowPng(const char* file, const char* picture);

// After a failed write to standard output: true when its reader stopped reading early (head,
// a pager quit). Of a picture or a diff, made for a person, it had what it wanted: the run then
// ends quietly, with the status it would have had. Level data cut short never arrived.
bool ReaderStoppedEarly();
// Standard output flushed at the end of a command that prints `what`: `status`, or after the
// message of a failed write, `failed`.
int FinishPrinting(const char* what, int status, int failed);

// The text picture's glyphs: the bricks in the order of their codes, and a level's side.
struct PictureGlyphs {
  const char* bricks[4];
  const char* side;
};
// Plain ASCII when asked for or outside a UTF-8 locale (judged as the editor judges it).
const PictureGlyphs& ChooseGlyphs(bool ascii);
// Row 1..6 of a level, between its sides.
void PrintLevelRow(const PackedLevel& level, int row, const PictureGlyphs& glyphs);
