// The TI-85 level file: a link file holding the level set in the string variable QXLEVELS, in
// the calculator shell's program layout that the level file reader expects. Written by this
// code alone, in the link file layout every TI-85 link program reads:
//
//   0   "**TI85**", 1A 0C 00
//   11  the comment, 42 bytes; "ZS" in its last three tells the shell's files apart
//   53  the length of the data section (483), which runs from byte 55 to the checksum
//   55  the variable entry: its header length (12), the data length (467), the type (0C, a
//       string), the name's length (8), "QXLEVELS", the data length again
//   71  the data: the string's length (465) and its contents
//   538 the checksum: the sum of the data section's bytes, low 16 bits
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

constexpr int Ti85HeaderSize = 55;         // signature, its three bytes, comment, section length
constexpr int Ti85CommentOffset = 11;
constexpr int Ti85CommentSize = 42;
constexpr int Ti85LevelFileSize = Ti85HeaderSize + 2 + 2 + 1 + 1 + 8 + 2 + 2 + LevelStringSize + 2;  // 540
using Ti85LevelFileBytes = std::array<uint8_t, Ti85LevelFileSize>;

// The whole level file of a level set.
Ti85LevelFileBytes FormatTi85LevelFile(const LevelSet& levels);

// Replaces `path` with the level file through the safe save: the old file stays as it was
// unless the new one is written in full.
bool SaveTi85LevelFile(const char* path, const LevelSet& levels, SaveFailure& failure);
