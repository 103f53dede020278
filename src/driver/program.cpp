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
void ReadEditorSource(Console& console, LevelFileState& file, LevelSet& store, const char* name) {
  int error = 0;
  std::unique_ptr<SourceFile> whole = LoadWholeFile(file, error);
  if (error != 0) RecordIoError(IoReadFault);
  StopOnPendingIoError(console);
  // The screen gives the format message; standard error, after it, what is wrong and where.
  char line[1024];
  if (whole->tooLarge) {
    std::snprintf(line, sizeof line, "%s: larger than %zu bytes, no level source", name, MaxSourceSize);
    RecordIoNotice(line);
    FatalFileError(console, FileNotLevelSet);
  }
  formats::Reading reading = formats::Read(formats::Format::AsmSource, whole->Text(), store);
  if (reading.taken) return;
  std::snprintf(line, sizeof line, "%s:%d:%d: expected %.*s", name, reading.line, reading.column,
                static_cast<int>(reading.reason.length), reading.reason.chars.data());
  RecordIoNotice(line);
  FatalFileError(console, FileNotLevelSet);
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

void FillStoreFromLevelFile(Console& console, LevelSet& store, const char* name) {
  LevelFileState file;
  AssignLevelFile(file, name);
  if (!OpenLevelFile(file)) FatalFileError(console, FileNotFound);
  ReopenLevelFile(file);
  StopOnPendingIoError(console);
  if (formats::BeginsAsEditorSource(PeekLevelFileStart(file))) {
    ReadEditorSource(console, file, store, name);
  } else {
    if (!CheckLevelFileHeader(file)) {
      SuggestImport(file, name);
      FatalFileError(console, FileNotLevelSet);
    }
    for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(file, store, level);
  }
  CloseLevelFile(file);
  StopOnPendingIoError(console);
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
  WriteText(console, code == FileNotFound ? "That file doesn't seem to exist!"
                                 : "That file doesn't seem to be in the proper format!");
  WriteLineEnd(console);
  // A read fault during the header test makes the test fail and suppresses this very message;
  // ending with 0 then would report a failure as success, so the fault ends the run instead.
  StopOnPendingIoError(console);
  EndProgram(console, 0);
}
