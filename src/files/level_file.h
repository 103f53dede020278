// The level file: a TI-85 link file holding the string variable QXLEVELS.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "files/source_reader.h"
#include "level/fixed_text.h"
#include "level/level.h"

// One field of the header: at most 8 bytes.
using FieldText = FixedText<8>;

// The level file as the editor reads it: named, opened once, read through a buffer. Owned by the
// caller, which passes it to every operation below.
struct LevelFileState {
  const char* name = nullptr;
  int fd = -1;
  std::array<uint8_t, 1024> buffer{};  // holds the level data of every level in one read
  int bufferLength = 0;
  int bufferPosition = 0;
  bool atEnd = false;  // read gave 0: a short file asks the system only once per open
};

// Names the level file (the name is kept, not copied); a file still open is closed.
void AssignLevelFile(LevelFileState& file, const char* name);
// Tries to open the named file for reading, closing it first if it is open. True when it opened
// (it is then open at its first byte, and stays open until CloseLevelFile); false for any failure,
// which leaves no recorded error behind. Only a plain file opens: a directory, FIFO or device
// counts as a file that cannot be opened.
bool OpenLevelFile(LevelFileState& file);
// Goes back to the first byte of the open level file: the same file, whatever its name leads to
// by now. Only when none is open is it opened by name; a failure is recorded as IoCannotOpen.
void ReopenLevelFile(LevelFileState& file);
// Closing a file that is not open records IoNotOpen.
void CloseLevelFile(LevelFileState& file);

// True when the open file holds a Quibrix level set in the variable QXLEVELS.
bool CheckLevelFileHeader(LevelFileState& file);
// Fills level 0..24 of the store; goes back to the first byte of the open file and counts from
// there.
void ReadLevelFromFile(LevelFileState& file, LevelSet& store, int16_t level);
Text UpperText(std::string_view text);

// The first bytes of the open file, read ahead without moving past them (at most the buffer's
// worth; fewer for a short file or once an error is recorded).
std::string_view PeekLevelFileStart(LevelFileState& file);
// The whole open file from its first byte, up to the size cap of a source; 0 or the errno of a
// failed read. Records nothing: the caller decides what a failure means.
int LoadWholeLevelFile(LevelFileState& file, SourceFile& whole);

// The same header test and level reads on bytes in memory, as if they were the file: true, with
// all 25 levels filled, when the header passes; false, with `levels` untouched, when it fails.
bool ReadLevelFileBytes(std::string_view bytes, LevelSet& levels);
