#include "driver/program.h"

#include <array>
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
void FillStoreFromLevelFile(LevelSet& store, const char* name) {
  LevelSetReading reading = ReadNamedLevelSet({name, Accepting::WhatTheEditorOpens}, store);
  if (reading.verdict == ReadVerdict::Missing) FatalFileError(FileNotFound);
  StopOnPendingIoError();
  if (reading.verdict == ReadVerdict::Taken) return;
  if (reading.complaint.length > 0) RecordIoNotice(reading.complaint.View());
  if (reading.remark.length > 0) RecordIoNotice(reading.remark.View());
  FatalFileError(FileNotLevelSet);
}

void SaveLevels(const LevelSet& store) {
  SetRunEndCleanup(AbandonAsmSource);
  WriteAsmSource(store, StopAtSavePoint);
}

void ShowFarewell() {
  for (std::string_view row : FarewellRows) {
    WriteText(row);
    WriteLineEnd();
    StopOnPendingIoError();
  }
}

}  // namespace

void StopAtSavePoint(SavePoint point) {
  if (point == SavePoint::Saved) {
    IgnoreBreaks();
    return;
  }
  StopOnBreak();
  StopOnPendingIoError();
}

void ShowFirstLevel(EditorState& editor) {
  ShowLevel(editor, 0);
  DrawMainScreen(editor);
  SetTextColor(ColorWhite);
  editor.CursorX = FirstColumn;
  editor.CursorY = TopRow;
  DrawGrid(editor);
  DrawCursorBlock(editor);
}

void RunProgram(EditorState& editor, int argumentCount, const char* const* arguments) {
  SetBackgroundColor(ColorLightGrey);
  ClearScreen();

  bool UseDefaultLevels = argumentCount <= 1;
  if (argumentCount == 2) FillStoreFromLevelFile(editor.levels.LevelStore, arguments[1]);
  if (UseDefaultLevels)
    for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(editor.levels.LevelStore, level);

  ShowFirstLevel(editor);
  StopOnPendingIoError();

  bool SaveRequested = RunEditor(editor) == RunEnd::QuitAndSave;

  SetTextColor(ColorWhite);
  SetBackgroundColor(ColorBlack);
  ClearScreen();
  if (SaveRequested) SaveLevels(editor.levels.LevelStore);
  ShowFarewell();
  RestoreStartColors();
  EndProgram(SaveRequested ? SavedStatus : 0);
}

void FatalFileError(FatalFileCode code) {
  SetBackgroundColor(ColorBlack);
  SetTextColor(ColorWhite);
  ClearScreen();
  WriteText(code == FileNotFound ? MissingFileMessage : formats::FormatMessage);
  WriteLineEnd();
  // A read fault during the header test makes the test fail and suppresses this very message;
  // ending with 0 then would report a failure as success, so the fault ends the run instead.
  StopOnPendingIoError();
  EndProgram(0);
}
