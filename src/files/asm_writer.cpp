// The assembler source writer. QXLEVELS.ASM is replaced through the safe save, so a failed
// save leaves the old file as it was. The failure is recorded the moment it is found, with the
// system's reason, after the source has been put in a rescue file; the run ends at the next error
// test.
#include "files/asm_writer.h"

#include <array>
#include <cstdio>
#include <optional>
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

void AppendLine(AsmSourceText& source, std::string_view text) {
  for (char c : text) source.bytes[source.length++] = c;
  source.bytes[source.length++] = '\r';
  source.bytes[source.length++] = '\n';
}

Text LabelLine(int16_t level) {
  Text line;
  line.Append("Level");
  line.Append(LevelNumberText(level).View());
  line.Append(':');
  return line;
}

Text RowLine(const PackedRow& row) {
  Text line;
  line.Append("        .db     $");
  line.Append(ByteToHex(row[0]).View());
  line.Append(",$");
  line.Append(ByteToHex(row[1]).View());
  line.Append(",$");
  line.Append(ByteToHex(row[2]).View());
  return line;
}

struct AsmFileState {
  SafeSave save;
  AsmSourceText source;
  size_t handedOver = 0;  // bytes of the source given to the save so far
};

// Made at the first save. An idle save's descriptor is -1, so a state made at start would sit in
// the program's initialised data, 86 KiB that the loader maps for every run, saving or not.
std::optional<AsmFileState> asmFile;

void AbandonAsmFile() {
  if (asmFile) AbandonSafeSave(asmFile->save);
}

// The old file is as it was; the levels go to a rescue file, which the report names. A break
// that came meanwhile ends the run first, as asked: nothing saved, nothing kept.
void RecordSaveFailure(const SaveFailure& failure) {
  AbandonAsmFile();
  StopOnBreak();
  SavePath rescue;
  SaveFailure rescueFailure;
  std::array<char, 1024> detail;
  if (SaveRescueFile(AsmFileName, asmFile->source.bytes.data(), asmFile->source.length, rescue, rescueFailure))
    std::snprintf(detail.data(), detail.size(), "%.255s; the levels are in %.700s", failure.reason.data(),
                  rescue.data());
  else
    std::snprintf(detail.data(), detail.size(), "%.255s; nothing could be kept: %.255s", failure.reason.data(),
                  rescueFailure.reason.data());
  RecordIoError(failure.number, detail.data());
}

// Hands the source up to `end` to the save. The run tests for errors only at the level
// indicators and the farewell, so a failure found here stops it exactly where a failure of any
// single line would.
void WriteSourceUpTo(size_t end) {
  if (PendingIoError() != 0 || !asmFile->save.active) return;
  SaveFailure failure;
  const char* from = asmFile->source.bytes.data() + asmFile->handedOver;
  if (!WriteSafeSave(asmFile->save, from, end - asmFile->handedOver, failure)) RecordSaveFailure(failure);
  asmFile->handedOver = end;
}

// A break up to the rename ends the run with nothing saved; from the rename on, the file is
// saved, and the run finishes as a save whatever comes.
void CommitAsmFile() {
  if (PendingIoError() != 0 || !asmFile->save.active) return;
  SaveFailure failure;
  if (!FlushSafeSave(asmFile->save, failure)) {
    RecordSaveFailure(failure);
    return;
  }
  StopOnBreak();
  if (!CommitSafeSave(asmFile->save, failure)) {
    RecordSaveFailure(failure);
    return;
  }
  IgnoreBreaks();
}

}  // namespace

void FormatAsmSource(const std::array<PackedLevel, LevelCount>& levels, AsmSourceText& source) {
  source.length = 0;
  for (std::string_view line : HeaderLines) AppendLine(source, line);
  for (int16_t level = 0; level < LevelCount; ++level) {
    source.blockStart[level] = source.length;
    AppendLine(source, LabelLine(level).View());
    for (int row = LevelRows; row >= 1; --row) AppendLine(source, RowLine(levels[level][row - 1]).View());
  }
  source.blockStart[LevelCount] = source.length;
  AppendLine(source, "");
  AppendLine(source, "        .end");
}

// The file's bytes come from the level store; the screen sees what it always has: each level
// loaded and its indicator drawn, and a clear for each of its rows.
void WriteAsmSource() {
  if (!SaveRequested) return;
  if (!asmFile) asmFile.emplace();
  FormatAsmSource(LevelStore, asmFile->source);
  asmFile->handedOver = 0;
  SetRunEndCleanup(AbandonAsmFile);
  SaveFailure failure;
  if (!BeginSafeSave(asmFile->save, AsmFileName, failure)) RecordSaveFailure(failure);
  for (int16_t level = 0; level < LevelCount; ++level) {
    WriteSourceUpTo(asmFile->source.blockStart[level]);
    LoadLevel(level);
    for (int row = LevelRows; row >= 1; --row) {
      RowToHexText(row);
      ClearScreen();
    }
  }
  WriteSourceUpTo(asmFile->source.length);
  CommitAsmFile();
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
