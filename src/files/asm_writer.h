// Writes the level set as the assembler source QXLEVELS.ASM in the current directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "level/fixed_text.h"
#include "level/level.h"

// Set only by quit-and-save in the editor; the program driver owns it and decides the exit status
// by it. Declared here, where the writer reads it, so that nothing in this folder reaches up.
extern bool SaveRequested;

// Does nothing unless SaveRequested is set.
void WriteAsmSource();
// "00".."24"
FixedText<8> LevelNumberText(int16_t level);

// The source as the writer saves it, CR LF lines, made from the levels alone: the file
// QXLEVELS.ASM gets, and the rescue file when it cannot be saved.
struct AsmSourceText {
  std::array<char, 8192> bytes{};
  size_t length = 0;
  std::array<size_t, LevelCount + 1> blockStart{};  // each level's label line; [25]: the closing lines
  std::string_view View() const { return {bytes.data(), length}; }
};
void FormatAsmSource(const std::array<PackedLevel, LevelCount>& levels, AsmSourceText& source);
