// The TI-85 level file: a link file holding the level set in the string variable QXLEVELS, in
// the calculator shell's program layout that the level file reader expects. The TI file library
// writes the file's header, variable entry and checksum.
#pragma once

#include <array>
#include <cstdint>

#include "files/safe_save.h"
#include "level/level.h"

// The string's contents: 00 FD, the description's length (9), "QX Levels", 00, C9 (the stub's
// ret), the 450 level bytes with each level's bottom row first, and one checksum byte, the sum
// of every byte from the length byte to the last level byte. The level data thus starts at
// byte 87 of the file.
constexpr int LevelStringSize = 2 + 1 + 9 + 1 + 1 + LevelCount * LevelRows * RowBytes + 1;  // 465
using LevelString = std::array<uint8_t, LevelStringSize>;
LevelString LevelStringContents(const LevelSet& levels);

// Writes the level file under `path` as it stands, by name, without a safe save. False on
// failure, with `failure` filled in.
bool WriteTi85File(const char* path, const LevelSet& levels, SaveFailure& failure);

// Replaces `path` with the level file in one step: the old file stays as it was unless the new
// one is written in full.
bool SaveTi85LevelFile(const char* path, const LevelSet& levels, SaveFailure& failure);
