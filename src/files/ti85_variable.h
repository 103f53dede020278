// One TI-85 variable as the link cable carries it (its name, type and data, the DATA packet's
// bytes) and the link files around it: the variable a level file holds, and the link file a link
// program would save of a variable it received, which the link file reader (ti85_reader.h) reads.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/level_formats.h"

// The data of the first variable of a link file, by the file's own length fields (the level
// file's: 467 bytes, the string's length word and its contents); empty when the file is too short
// for the lengths it gives.
std::string_view Ti85FirstVariableData(std::string_view linkFile);

// The link file holding the one variable: signature, comment, the variable's entry and data, the
// checksum. False, with `file` empty, for a name longer than 8 bytes or data too large for the
// file's room.
bool Ti85LinkFileOfVariable(std::string_view name, uint8_t type, std::string_view data, formats::FileBytes& file);
