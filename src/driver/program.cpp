#include "driver/program.h"

#include <array>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "editor/editor.h"
#include "files/asm_writer.h"
#include "files/level_set_reader.h"
#include "io/io_error.h"
#include "level/level.h"

namespace {

constexpr std::array<std::string_view, 7> FarewellRows = {
    "Thanks for using this program. Level news goes out on the qxedit-levels list.",
    "Many thanks to the author of Quibrix, for the game and for answering",
    "questions while this level maker was being written.",
    "Thanks also to the authors of the calculator shell that runs Quibrix.",
    "Thanks guys! Without your work none of this would be possible!",
    "For comments, suggestions, flames, etc... E-Mail to:",
    "qxedit@example.org",
};

// A file named on the command line that is not opened ends the run with the screen's message;
// standard error, after it, says what is wrong and where.
void FillStoreFromLevelFile(Console& console, LevelSet& store, const char* name) {
  LevelSetReading reading = ReadNamedLevelSet({name, Accepting::WhatTheEditorOpens}, store);
  if (reading.verdict == ReadVerdict::Missing) FatalFileError(console, FileNotFound);
  StopOnPendingIoError(console);
  if (reading.verdict == ReadVerdict::Taken) return;
  if (reading.complaint.length > 0) RecordIoNotice(reading.complaint.View());
  if (reading.remark.length > 0) RecordIoNotice(reading.remark.View());
  FatalFileError(console, FileNotLevelSet);
}

// The editor's save as the run sees it: at each point of the save the run may end, and a run that
// ends before the save is done takes back what the save has made.
class SaveInRun final : public SavePointCheck, public RunEndCleanup {
 public:
  SaveInRun(Console& console, AsmSave& asmFile) : console_(console), asmFile_(asmFile) {}
  void AtSavePoint(SavePoint point) override { StopAtSavePoint(console_, point); }
  void AtRunEnd() override { AbandonAsmSource(asmFile_); }

 private:
  Console& console_;
  AsmSave& asmFile_;
};

void SaveLevels(Console& console, const LevelSet& store) {
  auto asmFile = std::make_unique<AsmSave>();  // large: kept off the stack (the page's is small)
  SaveInRun save(console, *asmFile);
  SetRunEndCleanup(console, &save);
  WriteAsmSource(*asmFile, store, save);
  // Done, one way or the other: nothing is left to take back, and the save's state goes here.
  SetRunEndCleanup(console, nullptr);
}

void ShowFarewell(Console& console) {
  for (std::string_view row : FarewellRows) {
    WriteText(console, row);
    WriteLineEnd(console);
    StopOnPendingIoError(console);
  }
}

}  // namespace

void StopAtSavePoint(Console& console, SavePoint point) {
  if (point == SavePoint::Saved) {
    IgnoreBreaks(console);
    return;
  }
  StopOnBreak(console);
  StopOnPendingIoError(console);
}

void ShowFirstLevel(EditorState& editor) {
  ShowLevel(editor, 0);
  DrawMainScreen(editor);
  SetTextColor(editor.console, ColorWhite);
  editor.CursorX = FirstColumn;
  editor.CursorY = TopRow;
  DrawGrid(editor);
  DrawCursorBlock(editor);
}

void RunProgram(EditorState& editor, int argumentCount, const char* const* arguments) {
  SetBackgroundColor(editor.console, ColorLightGrey);
  ClearScreen(editor.console);

  bool UseDefaultLevels = argumentCount <= 1;
  if (argumentCount == 2) FillStoreFromLevelFile(editor.console, editor.levels.LevelStore, arguments[1]);
  if (UseDefaultLevels)
    for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(editor.levels.LevelStore, level);

  ShowFirstLevel(editor);
  StopOnPendingIoError(editor.console);

  bool SaveRequested = RunEditor(editor) == RunEnd::QuitAndSave;

  SetTextColor(editor.console, ColorWhite);
  SetBackgroundColor(editor.console, ColorBlack);
  ClearScreen(editor.console);
  if (SaveRequested) SaveLevels(editor.console, editor.levels.LevelStore);
  ShowFarewell(editor.console);
  RestoreStartColors(editor.console);
  EndProgram(editor.console, SaveRequested ? SavedStatus : 0);
}

void FatalFileError(Console& console, FatalFileCode code) {
  SetBackgroundColor(console, ColorBlack);
  SetTextColor(console, ColorWhite);
  ClearScreen(console);
  WriteText(console, code == FileNotFound ? MissingFileMessage : formats::FormatMessage);
  WriteLineEnd(console);
  // A read fault during the header test makes the test fail and suppresses this very message;
  // ending with 0 then would report a failure as success, so the fault ends the run instead.
  StopOnPendingIoError(console);
  EndProgram(console, 0);
}
