// Where qxlevels' level sets come from and where its files go. Each function that fails has
// already said why on standard error, and gives the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/level_formats.h"
#include "files/level_set_reader.h"  // StandardStream: "-" names standard output too
#include "level/level.h"

// The name a message gives the file: <stdin> for "-".
const char* ShownName(const char* name);

// Any level set, by its first bytes (a level file by the editor's own rules, a source, ...), the
// built-in levels or standard input.
int ReadLevelSet(const char* name, LevelSet& levels);
// A file (or standard input) in the one format given, with that format's refusals: a source for
// pack, a TI-85 file as a link program saves it for import.
int ReadLevelSetAs(formats::Format format, const char* name, LevelSet& levels);

// The level unpacked as the editor's grid holds it, for BrickAt.
LevelGrid UnpackLevel(const PackedLevel& level);
// False for a level that the editor would not keep: left without a normal brick, it gets the
// built-in one in its place.
bool HasNormalBrick(const PackedLevel& level);
// A warning on standard error for each level without a normal brick.
void WarnOfEmptyLevels(const LevelSet& levels);

struct OutputRules {
  const char* const* inputs = nullptr;  // the files read, which the output must not be
  int inputCount = 0;
  bool backup = true;  // an existing output is kept as OUTPUT~
  // A picture is for a person: a reader of standard output that stops early (head, a viewer)
  // had what it wanted. Level data cut short is a failed write.
  bool forAPerson = false;
};

// Writes the bytes to standard output or through the safe save.
int WriteOutput(const char* output, const void* bytes, size_t size, const OutputRules& rules);
// The level set in the format given (formats::FormatOfName: the one the output's name asks for).
int WriteLevelSet(formats::Format format, const LevelSet& levels, const char* output, const OutputRules& rules);
