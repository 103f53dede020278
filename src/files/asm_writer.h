// Writes the level set as the assembler source QXLEVELS.ASM in the current directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/level_label.h"
#include "files/safe_save.h"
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
// Asked at each point by the save's caller, who may end the run there (by a break, or on the
// recorded error).
class SavePointCheck {
 public:
  virtual void AtSavePoint(SavePoint point) = 0;

 protected:
  ~SavePointCheck() = default;
};

// The source as the writer saves it, CR LF lines, made from the levels alone: the file
// QXLEVELS.ASM gets, and the rescue file when it cannot be saved.
struct AsmSourceText {
  std::array<char, 8192> bytes{};
  size_t length = 0;
  std::array<size_t, LevelCount + 1> blockStart{};  // each level's label line; [25]: the closing lines
  std::string_view View() const { return {bytes.data(), length}; }
};
void FormatAsmSource(const LevelSet& levels, AsmSourceText& source);

// One save of QXLEVELS.ASM, owned by whoever saves: the source, how much of it the file has, and
// the safe save under way. Large (the save's paths): the caller keeps it off a small stack.
struct AsmSave {
  SafeSave save;
  AsmSourceText source;
  size_t handedOver = 0;  // bytes of the source given to the save so far
  SavePointCheck* check = nullptr;
};

// Writes QXLEVELS.ASM from the level store, through the safe save: a failed save leaves the old
// file as it was. A failure is recorded (io/io_error.h) the moment it is found, with the
// system's reason, once the source has been put in a rescue file; nothing is written after it.
void WriteAsmSource(AsmSave& asmFile, const LevelSet& levels, SavePointCheck& check);
// Removes what a save in progress has made; for a run that ends in the middle of one.
void AbandonAsmSource(AsmSave& asmFile);
