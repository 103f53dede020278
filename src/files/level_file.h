// The level file: a TI-85 link file holding the string variable QXLEVELS.
#pragma once

#include <cstdint>
#include <string_view>

#include "level/fixed_text.h"

// Names the level file; nothing is opened yet.
void AssignLevelFile(const char* name);
// Tries to open the named file for reading. True when it opened (it is then open at its first
// byte); false for any failure, which leaves no recorded error behind.
bool LevelFileExists();
// Opens the level file for reading at its first byte, closing it first if it is open.
void ReopenLevelFile();
void CloseLevelFile();

// True when the open file holds a Quibrix level set in the variable QXLEVELS.
bool CheckLevelFileHeader();
// Fills level 0..24 of the level store; reopens the file and counts from its first byte.
void ReadLevelFromFile(int16_t level);
Text UpperText(std::string_view text);
