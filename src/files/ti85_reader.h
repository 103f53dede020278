// The level set out of a TI-85 link file as a link program saves it: any comment, and the string
// QXLEVELS alone or among other variables of a group file. Unlike the editor's reader, which
// takes the level bytes from fixed offsets, this one follows the file's own length fields, and
// refuses a field that points past the end of the file or of its section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "level/fixed_text.h"
#include "level/level.h"

// Why a file was refused, for a message after its name: "holds no string QXLEVELS".
using Ti85Refusal = FixedText<160>;

// Fills `levels` (top row first, as in the level store) from the level bytes of the string
// QXLEVELS: the 450 bytes after the 14 of the shell's program stub, each level bottom row first,
// the place where the editor's reader finds them in a file of the usual layout. False, with the
// reason in `refusal` and `levels` untouched, when the file is no TI-85 link file, a length
// field runs past the end or disagrees with its copy, the checksum is wrong, no string QXLEVELS
// is found or two are (in any case), or it is too short to hold 25 levels. Bytes after the
// checksum (a transfer's padding, or another file) are left unread; their count goes to
// `bytesAfterChecksum` when it is given.
bool ReadTi85LevelString(const uint8_t* bytes, size_t size, LevelSet& levels, Ti85Refusal& refusal,
                         size_t* bytesAfterChecksum = nullptr);
