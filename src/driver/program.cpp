#include "driver/program.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "editor/editor.h"
#include "files/asm_writer.h"
#include "files/level_file.h"
#include "io/io_error.h"
#include "level/level.h"

bool SaveRequested;

namespace {

bool UseDefaultLevels;  // true when the command line holds no level file

constexpr std::array<std::string_view, 7> FarewellRows = {
    "Thanks for using this program. Level news goes out on the qxedit-levels list.",
    "Many thanks to the author of Quibrix, for the game and for answering",
    "questions while this level maker was being written.",
    "Thanks also to the authors of the calculator shell that runs Quibrix.",
    "Thanks guys! Without your work none of this would be possible!",
    "For comments, suggestions, flames, etc... E-Mail to:",
    "qxedit@example.org",
};

void FillStoreFromLevelFile(const char* name) {
  AssignLevelFile(name);
  if (!OpenLevelFile()) FatalFileError('N');
  ReopenLevelFile();
  StopOnPendingIoError();
  if (!CheckLevelFileHeader()) FatalFileError('F');
  for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(level);
  CloseLevelFile();
  StopOnPendingIoError();
}

void ShowFarewell() {
  for (std::string_view row : FarewellRows) {
    WriteText(row);
    WriteLineEnd();
    StopOnPendingIoError();
  }
}

}  // namespace

void ResetProgramState() {
  SaveRequested = false;
  UseDefaultLevels = false;
  ResetLevelModel();
  ResetEditor();
  ClearIoError();
}

void ShowFirstLevel() {
  LoadLevel(0);
  DrawMainScreen();
  SetTextColor(ColorWhite);
  CursorX = 2;
  CursorY = 8;
  DrawGrid();
  DrawCursorBlock();
}

void RunProgram(int argumentCount, const char* const* arguments) {
  SaveRequested = false;
  SetBackgroundColor(ColorLightGrey);
  ClearScreen();

  if (argumentCount <= 1) UseDefaultLevels = true;
  if (argumentCount == 2) FillStoreFromLevelFile(arguments[1]);
  if (UseDefaultLevels)
    for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(level);

  ShowFirstLevel();
  StopOnPendingIoError();

  RunEditor();

  SetTextColor(ColorWhite);
  SetBackgroundColor(ColorBlack);
  ClearScreen();
  WriteAsmSource();
  ShowFarewell();
  RestoreStartColors();
  EndProgram(SaveRequested ? 2 : 0);
}

void FatalFileError(char code) {
  SetBackgroundColor(ColorBlack);
  SetTextColor(ColorWhite);
  ClearScreen();
  WriteText(code == 'N' ? "That file doesn't seem to exist!"
                        : "That file doesn't seem to be in the proper format!");
  WriteLineEnd();
  // A read fault during the header test makes the test fail and suppresses this very message;
  // ending with 0 then would report a failure as success, so the fault ends the run instead.
  StopOnPendingIoError();
  EndProgram(0);
}
