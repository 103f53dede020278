// The assembler source writer. QXLEVELS.ASM is replaced through the safe save, so a failed
// save leaves the old file as it was; the failure is recorded the moment it is found, and the run
// ends at the next error test.
#include "files/asm_writer.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "files/safe_save.h"
#include "io/io_error.h"
#include "level/level.h"
#include "level/text_forms.h"

namespace {

constexpr char AsmFileName[] = "QXLEVELS.ASM";

constexpr std::array<std::string_view, 26> HeaderLines = {
    ";-------------------------------------",
    ";-- Quibrix Level Editor",
    ";-- Levels made with qxedit, the level editor",
    ";-- written by the qxedit team",
    ";--",
    ";-- for Quibrix 5.0 and above",
    ";-- Quibrix, the game, is the work of its author:",
    ";-- all thanks for the game go to them",
    ";-------------------------------------",
    "",
    "        .org    $0000",
    "        .db     \"QX Levels\",0",
    "",
    ";-- beginning of executable code -----",
    "",
    "Start:",
    "        ret             ;nothing to do",
    "",
    ";-- beginning of level definition ----",
    "",
    ";-- Bricks convention :",
    ";--  00b : no brick",
    ";--  01b : normal brick",
    ";--  10b : unbreakable brick",
    ";--  11b : bonus brick",
    "",
};

struct AsmFileState {
  SafeSave save;
  bool open = false;
  // Lines wait here until the next error test could look: the header, then one level block.
  std::array<char, 1024> buffer{};
  size_t buffered = 0;
};

AsmFileState asmFile;

// Called the moment a failure is found: the run ends at the next error test, from where
// nothing comes back to clean up.
void RecordSaveFailure(const SaveFailure& failure) {
  asmFile.open = false;
  RecordIoError(failure.number);
}

void CreateAsmFile() {
  SaveFailure failure;
  asmFile.open = BeginSafeSave(asmFile.save, AsmFileName, failure);
  if (!asmFile.open) RecordSaveFailure(failure);
}

// Writes the waiting lines. The run tests for errors only at the level indicator and the
// farewell, so a failure found here stops it exactly where a failure of any single line would.
void FlushAsmLines() {
  size_t count = asmFile.buffered;
  asmFile.buffered = 0;
  if (PendingIoError() != 0 || count == 0) return;
  if (!asmFile.open) {
    RecordIoError(IoNotOpen);
    return;
  }
  SaveFailure failure;
  if (!WriteSafeSave(asmFile.save, asmFile.buffer.data(), count, failure)) RecordSaveFailure(failure);
}

void WriteAsmLine(std::string_view text) {
  if (PendingIoError() != 0) return;
  if (asmFile.buffered + text.size() + 2 > asmFile.buffer.size()) FlushAsmLines();
  for (char c : text) asmFile.buffer[asmFile.buffered++] = c;
  asmFile.buffer[asmFile.buffered++] = '\r';
  asmFile.buffer[asmFile.buffered++] = '\n';
}

void CloseAsmFile() {
  FlushAsmLines();
  if (!asmFile.open) {
    RecordIoError(IoNotOpen);  // kept only when no failure came first
    return;
  }
  if (PendingIoError() != 0) {
    AbandonSafeSave(asmFile.save);
    asmFile.open = false;
    return;
  }
  SaveFailure failure;
  if (!CommitSafeSave(asmFile.save, failure)) RecordSaveFailure(failure);
  asmFile.open = false;
}

Text LabelLine(int16_t level) {
  Text line;
  line.Append("Level");
  line.Append(LevelNumberText(level).View());
  line.Append(':');
  return line;
}

// RowHexTexts as RowToHexText left them.
Text RowLine() {
  Text line;
  line.Append("        .db     $");
  line.Append(RowHexTexts[0].View());
  line.Append(",$");
  line.Append(RowHexTexts[1].View());
  line.Append(",$");
  line.Append(RowHexTexts[2].View());
  return line;
}

}  // namespace

void WriteAsmSource() {
  if (!SaveRequested) return;
  CreateAsmFile();
  for (std::string_view line : HeaderLines) WriteAsmLine(line);
  for (int16_t level = 0; level < LevelCount; ++level) {
    FlushAsmLines();
    LoadLevel(level);
    WriteAsmLine(LabelLine(level).View());
    for (int row = LevelRows; row >= 1; --row) {
      RowToHexText(row);
      ClearScreen();
      WriteAsmLine(RowLine().View());
    }
  }
  WriteAsmLine("");
  WriteAsmLine("        .end");
  CloseAsmFile();
  SetTextColor(ColorWhite);
  SetBackgroundColor(ColorBlack);
  ClearScreen();
}

FixedText<8> LevelNumberText(int16_t level) {
  FixedText<8> text;
  text.Append(static_cast<char>('0' + level / 10));
  text.Append(static_cast<char>('0' + level % 10));
  return text;
}
