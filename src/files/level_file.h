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
// Tries to open the named file for reading. True when it opened (it is then open at its first
// byte); false for any failure, which leaves no recorded error behind. Only a plain file opens:
// a directory, FIFO or device counts as a file that cannot be opened.
bool LevelFileExists();
// Opens the level file for reading at its first byte, closing it first if it is open. A failure
// is recorded as IoCannotOpen.
void ReopenLevelFile();
// Closing a file that is not open records IoNotOpen.
void CloseLevelFile();

// True when the open file holds a Quibrix level set in the variable QXLEVELS.
bool CheckLevelFileHeader();
// Fills level 0..24 of the store; reopens the file and counts from its first byte.
void ReadLevelFromFile(LevelSet& store, int16_t level);
Text UpperText(std::string_view text);
