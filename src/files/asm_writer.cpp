// The assembler source writer. QXLEVELS.ASM is replaced through the safe save, so a failed
// save leaves the old file as it was. The source is made whole in memory first and handed to
// the save a level at a time; between the steps the caller's check may end the run.
#include "files/asm_writer.h"

#include <array>
#include <cstdio>
#include <string_view>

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
  line.Append(LevelLabel(level).View());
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

// The old file is as it was; the levels go to a rescue file, which the report names. The check
// comes first, so that a break that came meanwhile ends the run as asked: nothing saved, nothing
// kept.
void RecordSaveFailure(AsmSave& asmFile, const SaveFailure& failure) {
  AbandonAsmSource(asmFile);
  asmFile.check->AtSavePoint(SavePoint::Failed);
  SavePath rescue;
  SaveFailure rescueFailure;
  std::array<char, 1024> detail;
  if (SaveRescueFile(AsmFileName, asmFile.source.bytes.data(), asmFile.source.length, rescue, rescueFailure))
    std::snprintf(detail.data(), detail.size(), "%.255s; the levels are in %.700s", failure.reason.data(),
                  rescue.data());
  else
    std::snprintf(detail.data(), detail.size(), "%.255s; nothing could be kept: %.255s", failure.reason.data(),
                  rescueFailure.reason.data());
  RecordIoError(failure.number, detail.data());
}

bool SaveGoesOn(const AsmSave& asmFile) { return PendingIoError() == 0 && asmFile.save.active; }

// Hands the source up to `end` to the save.
void WriteSourceUpTo(AsmSave& asmFile, size_t end) {
  if (!SaveGoesOn(asmFile)) return;
  SaveFailure failure;
  const char* from = asmFile.source.bytes.data() + asmFile.handedOver;
  if (!WriteSafeSave(asmFile.save, from, end - asmFile.handedOver, failure)) RecordSaveFailure(asmFile, failure);
  asmFile.handedOver = end;
}

// The flush and the rename, with the check between them: up to the rename the old file stays.
void CommitAsmFile(AsmSave& asmFile) {
  if (!SaveGoesOn(asmFile)) return;
  SaveFailure failure;
  if (!FlushSafeSave(asmFile.save, failure)) {
    RecordSaveFailure(asmFile, failure);
    return;
  }
  asmFile.check->AtSavePoint(SavePoint::Flushed);
  if (!CommitSafeSave(asmFile.save, failure)) {
    RecordSaveFailure(asmFile, failure);
    return;
  }
  asmFile.check->AtSavePoint(SavePoint::Saved);
}

}  // namespace

void FormatAsmSource(const LevelSet& levels, AsmSourceText& source) {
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

void WriteAsmSource(AsmSave& asmFile, const LevelSet& levels, SavePointCheck& check) {
  FormatAsmSource(levels, asmFile.source);
  asmFile.handedOver = 0;
  asmFile.check = &check;
  check.AtSavePoint(SavePoint::BeforeCreate);
  SaveFailure failure;
  // Yesterday's QXLEVELS.ASM stays as QXLEVELS.ASM~: plain qxedit starts from the built-in levels,
  // so the file a save replaces may hold work the run never saw.
  if (!BeginSafeSave(asmFile.save, AsmFileName, failure, {.keepOld = true})) RecordSaveFailure(asmFile, failure);
  for (int16_t level = 0; level < LevelCount; ++level) {
    WriteSourceUpTo(asmFile, asmFile.source.blockStart[level + 1]);
    check.AtSavePoint(SavePoint::LevelWritten);
  }
  WriteSourceUpTo(asmFile, asmFile.source.length);
  CommitAsmFile(asmFile);
}

void AbandonAsmSource(AsmSave& asmFile) {
  AbandonSafeSave(asmFile.save);
}
