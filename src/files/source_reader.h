// The assembler source of a level set, read back: what the editor writes, and what a person may
// make of it in a text editor.
//
// Accepted: labels, directives and hexadecimal digits in any case; blanks and tabs wherever a
// blank may stand; comments after ';'; blank lines; LF or CR LF line ends; bytes written $4A,
// 0x4A, 4Ah (a leading digit, as an assembler wants it: 0FFh) or in decimal 0..255.
// Required: the labels Level00: to Level24: in order, each on a line of its own and followed by
// six .db lines of three bytes, bottom row first. Before Level00: only the editor's program stub
// may stand (.org 0, .db "QX Levels",0, Start:, ret; each at most once, in that order, any of
// them left out); after the last row the closing .end, which a source cut short lacks, and
// nothing after it. Blank and comment lines may stand anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "level/fixed_text.h"
#include "level/level.h"

// A source larger than this is no level set; the editor writes about 5 KiB.
constexpr size_t MaxSourceSize = 256 * 1024;

// Where reading stopped and what should have stood there. Lines and columns count from 1, a
// tab as one column.
struct SourceRefusal {
  int line = 0;
  int column = 0;
  FixedText<96> expected;  // "a byte", "Level05:", ...
};

// Fills `levels` (top row first, as in the level store) from the source text. False when the
// text is refused; `levels` is then partly filled and `refusal` says why.
bool ReadLevelSource(std::string_view source, LevelSet& levels, SourceRefusal& refusal);

// A source file read whole into a fixed buffer.
struct SourceFile {
  std::array<char, MaxSourceSize + 1> bytes{};
  size_t size = 0;
  bool opened = false;    // the open worked; a failure came with a read
  bool tooLarge = false;  // more than MaxSourceSize bytes; only the first ones are kept
  std::string_view Text() const { return {bytes.data(), size}; }
};

// Reads the named file (a pipe will do) up to the size cap. Gives 0, or the errno of the
// failed open or read.
int LoadSourceFile(const char* path, SourceFile& file);
// The same from a descriptor already open, from where it stands to its end (a pipe, a socket, a
// file at an offset); the descriptor stays open.
int LoadSourceDescriptor(int fd, SourceFile& file);
