// The editor: its state, its screen, the key loop with the grid edits, and the quick help.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "level/level.h"

// Where the cursor may stand: the screen rows of grid rows 1..6, and the screen columns of the
// first and last brick (each brick is three columns wide).
constexpr int TopRow = 8, BottomRow = 13, FirstColumn = 2, LastColumn = 35;

// How the key loop ended.
enum class RunEnd : uint8_t { StillEditing, Quit, QuitAndSave };

// Everything the editor works on, in one place: the program makes one and hands it to each
// function that reads or changes it.
struct EditorState {
  Console console;  // the screen it draws on and the keys it reads: the run's, for its whole length
  LevelModel levels;  // the store, the grid on screen and its level number
  // The cursor: CursorX is the screen column of the brick under it (2, 5, ..., 35), CursorY its
  // screen row (8..13).
  int16_t CursorX = 0;
  int16_t CursorY = 0;
  // The grid position under the cursor, CurrentRow 1..6 and CurrentBitColumn odd, 1..23, which
  // the edits act on. Derived from the cursor by DrawGrid, as the screen shows it.
  int16_t CurrentRow = 0;
  int16_t CurrentBitColumn = 0;
  RunEnd end = RunEnd::StillEditing;
};

// The credit line on row 3 of the editor and help screens.
inline constexpr std::string_view CreditLine = "Written by the qxedit team";

// --- editor screen --------------------------------------------------------------------------
// LoadLevel, then "Current level=" and the level number at (27, 15), black on light grey; those
// colours stay in force. A recorded input/output error ends the run here.
void ShowLevel(EditorState& editor, int16_t level);
// "Current level=" and the level number at (27, 15) in the colours in force.
void WriteLevelIndicator(EditorState& editor);
void DrawMainScreen(EditorState& editor);
void DrawGrid(EditorState& editor);
void DrawRowText(EditorState& editor, int row);
void DrawCursorBlock(EditorState& editor);
// CurrentRow and CurrentBitColumn from the cursor.
void FindGridPosition(EditorState& editor);
// The position line, white on black: "X=" CurrentBitColumn, "Y=" CurrentRow.
void DrawPositionLine(EditorState& editor);

// --- key loop and grid edits ----------------------------------------------------------------
// Runs until Esc or quit-and-save, and says which; quit-and-save stores the level on screen first.
RunEnd RunEditor(EditorState& editor);
void SetBrick(EditorState& editor, int code);
void FillRow(EditorState& editor, int row, int code);
void FillColumn(EditorState& editor, int cell, int code);
void CycleBrick(EditorState& editor);

// The key table: a key code and the command it runs, which gets the code too. Every code not in
// the table has no command.
using KeyCommand = void (*)(EditorState& editor, uint8_t code);
struct KeyBinding {
  uint8_t code;
  KeyCommand command;
};
std::span<const KeyBinding> KeyTable();

// --- quick help -----------------------------------------------------------------------------
void ShowQuickHelp(EditorState& editor);
void WaitForEnter(Console& console);
