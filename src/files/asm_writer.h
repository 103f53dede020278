// Writes the level set as the assembler source QXLEVELS.ASM in the current directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/level_label.h"
#include "level/level.h"

// The moments of a save at which the run may end, in the order a save meets them. Up to Saved
// the old file is as it was, so a run that ends at one of them loses nothing.
enum class SavePoint : uint8_t {
  BeforeCreate,  // nothing touched yet
  LevelWritten,  // one level's lines handed to the file: once for each level, 0 to 24
  Flushed,       // the whole source on disk under a temporary name, right before the rename
  Failed,        // a step failed, the save is abandoned, and the levels go to a rescue file next
  Saved,         // renamed over the old file: from here on the save has happened
};
// Called at each point; it may end the run there (by a break, or on the recorded error).
using SavePointCheck = void (*)(SavePoint point);

// Writes QXLEVELS.ASM from the level store, through the safe save: a failed save leaves the old
// file as it was. A failure is recorded (io/io_error.h) the moment it is found, with the
// system's reason, once the source has been put in a rescue file; nothing is written after it.
void WriteAsmSource(const LevelSet& levels, SavePointCheck check);
// Removes what a save in progress has made; for a run that ends in the middle of one.
void AbandonAsmSource();

// The source as the writer saves it, CR LF lines, made from the levels alone: the file
// QXLEVELS.ASM gets, and the rescue file when it cannot be saved.
struct AsmSourceText {
  std::array<char, 8192> bytes{};
  size_t length = 0;
  std::array<size_t, LevelCount + 1> blockStart{};  // each level's label line; [25]: the closing lines
  std::string_view View() const { return {bytes.data(), length}; }
};
void FormatAsmSource(const LevelSet& levels, AsmSourceText& source);
