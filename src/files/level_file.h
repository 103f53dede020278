// The level file: a TI-85 link file holding the string variable QXLEVELS.
#pragma once

#include <cstdint>
#include <string_view>

#include "level/fixed_text.h"
#include "level/level.h"

// One field of the header: at most 8 bytes.
using FieldText = FixedText<8>;

// Names the level file (the name is kept, not copied); a file still open is closed.
void AssignLevelFile(const char* name);
// Tries to open the named file for reading, closing it first if it is open. True when it opened
// (it is then open at its first byte, and stays open until CloseLevelFile); false for any failure,
// which leaves no recorded error behind. Only a plain file opens: a directory, FIFO or device
// counts as a file that cannot be opened.
bool OpenLevelFile();
// Goes back to the first byte of the open level file: the same file, whatever its name leads to
// by now. Only when none is open is it opened by name; a failure is recorded as IoCannotOpen.
void ReopenLevelFile();
// Closing a file that is not open records IoNotOpen.
void CloseLevelFile();

// True when the open file holds a Quibrix level set in the variable QXLEVELS.
bool CheckLevelFileHeader();
// Fills level 0..24 of the store; goes back to the first byte of the open file and counts from
// there.
void ReadLevelFromFile(LevelSet& store, int16_t level);
Text UpperText(std::string_view text);
