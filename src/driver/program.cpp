#include "driver/program.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "editor/editor.h"
#include "files/asm_writer.h"
#include "files/level_file.h"
#include "files/level_formats.h"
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

// The whole file, read only once the first bytes have shown what it is; made at start-up and
// gone before the editor starts.
std::unique_ptr<SourceFile> LoadWholeFile(LevelFileState& file, int& error) {
  auto whole = std::make_unique<SourceFile>();
  error = LoadWholeLevelFile(file, *whole);
  return whole;
}

// The editor's own save, read as qxlevels pack reads a source.
void ReadEditorSource(LevelFileState& file, LevelSet& store, const char* name) {
  int error = 0;
  std::unique_ptr<SourceFile> whole = LoadWholeFile(file, error);
  if (error != 0) RecordIoError(IoReadFault);
  StopOnPendingIoError();
  // The screen gives the format message; standard error, after it, what is wrong and where.
  char line[1024];
  if (whole->tooLarge) {
    std::snprintf(line, sizeof line, "%s: larger than %zu bytes, no level source", name, MaxSourceSize);
    RecordIoNotice(line);
    FatalFileError(FileNotLevelSet);
  }
  formats::Reading reading = formats::Read(formats::Format::AsmSource, whole->Text(), store);
  if (reading.taken) return;
  std::snprintf(line, sizeof line, "%s:%d:%d: expected %.*s", name, reading.line, reading.column,
                static_cast<int>(reading.reason.length), reading.reason.chars.data());
  RecordIoNotice(line);
  FatalFileError(FileNotLevelSet);
}

// A file that a link program saved fails the header test; qxlevels import makes a level file of
// it. Whatever goes wrong here leaves the verdict as it was.
void SuggestImport(LevelFileState& file, const char* name) {
  if (PendingIoError() != 0) return;
  int error = 0;
  std::unique_ptr<SourceFile> whole = LoadWholeFile(file, error);
  LevelSet ignored;
  if (error != 0 || whole->tooLarge || !formats::Read(formats::Format::Ti85LinkFile, whole->Text(), ignored).taken)
    return;
  char line[1024];
  std::snprintf(line, sizeof line, "%s: 'qxlevels import %s' makes a level file of it", name, name);
  RecordIoNotice(line);
}

void FillStoreFromLevelFile(LevelSet& store, const char* name) {
  LevelFileState file;
  AssignLevelFile(file, name);
  if (!OpenLevelFile(file)) FatalFileError(FileNotFound);
  ReopenLevelFile(file);
  StopOnPendingIoError();
  if (formats::BeginsAsEditorSource(PeekLevelFileStart(file))) {
    ReadEditorSource(file, store, name);
  } else {
    if (!CheckLevelFileHeader(file)) {
      SuggestImport(file, name);
      FatalFileError(FileNotLevelSet);
    }
    for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(file, store, level);
  }
  CloseLevelFile(file);
  StopOnPendingIoError();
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
  WriteText(code == FileNotFound ? "That file doesn't seem to exist!"
                                 : "That file doesn't seem to be in the proper format!");
  WriteLineEnd();
  // A read fault during the header test makes the test fail and suppresses this very message;
  // ending with 0 then would report a failure as success, so the fault ends the run instead.
  StopOnPendingIoError();
  EndProgram(0);
}
