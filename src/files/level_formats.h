// Every form a level set takes in a file, read from bytes and written to bytes in one place: the
// TI-85 level file, a TI-85 file as a link program saves it (group files included), the
// assembler source and the built-in set. The programs name a file to the level-set reader
// (level_set_reader.h), which reads it into memory once and hands its bytes here; a new format is
// a value of the enum, its signature in Sniff, its case in Read and Write, and its tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "level/fixed_text.h"
#include "level/level.h"

namespace formats {

enum class Format : uint8_t {
  Ti85LevelFile,  // by the editor's header test and fixed offsets, as the editor reads it
  Ti85LinkFile,   // by its own length fields, as a link program saves it: what import takes
  AsmSource,      // the assembler source, as the editor saves it or a person writes it
  BuiltIn,        // the editor's own 25 levels; no bytes
};

// The editor's screen message for a file it does not take, and a level file's refusal.
constexpr char FormatMessage[] = "That file doesn't seem to be in the proper format!";

// The format a file's bytes ask for: a TI-85 level file when they begin with its signature,
// else a source. It looks at the first bytes alone (the editor hands it the first 1024, or the
// whole file when shorter).
Format Sniff(std::string_view bytes);
// The format a file's name asks for when it is written: a source for NAME.ASM (in any case),
// else a level file.
Format FormatOfName(std::string_view name);
// True when the bytes begin as the source the editor saves (its first two lines), the one kind
// of source the editor opens.
bool BeginsAsEditorSource(std::string_view bytes);

// What became of a read.
struct Reading {
  bool taken = false;
  // Why not: "holds no string QXLEVELS"; for a source, what should have stood at line:column
  // ("Level05:"); for a TI-85 level file the editor's format message.
  FixedText<160> reason;
  int line = 0;  // a refused source: where reading stopped, from 1; else 0
  int column = 0;
  size_t bytesAfterEnd = 0;  // a taken link file: bytes after its checksum, which are ignored
};

// Fills `levels` from the bytes (none for the built-in set); untouched unless the read is taken.
Reading Read(Format format, std::string_view bytes, LevelSet& levels);

// A level set as the bytes of a file; the built-in set has none.
struct FileBytes {
  std::array<char, 8192> bytes{};
  size_t size = 0;
  std::string_view View() const { return {bytes.data(), size}; }
};
// The link file written is the level file, which every link program reads.
void Write(Format format, const LevelSet& levels, FileBytes& file);

}  // namespace formats
