// The key loop and the grid edits it carries out.
#include <array>
#include <iterator>
#include <span>

#include "console/console.h"
#include "console/pc_keyboard.h"
#include "editor/editor.h"
#include "level/level.h"

namespace {

int16_t Step(int16_t value, int by) { return static_cast<int16_t>(value + by); }

// Every level change stores the level on screen first, even when it is the one loaded next.
void ChangeLevel(EditorState& editor, int level) {
  StoreLevel(editor.levels, editor.levels.CurrentLevel);
  ShowLevel(editor, static_cast<int16_t>(level));
}

void SetCellPair(EditorState& editor, int row, int cell, int code) {
  GridCell(editor.levels.EditGrid, row, cell) = static_cast<uint8_t>((code >> 1) & 1);
  GridCell(editor.levels.EditGrid, row, cell + 1) = static_cast<uint8_t>(code & 1);
}

bool IsBrickCode(int code) { return code >= NoBrick && code <= BonusBrick; }

// --- the commands a key runs --------------------------------------------------------------

void MoveUp(EditorState& e, uint8_t) { e.CursorY = e.CursorY > TopRow ? Step(e.CursorY, -1) : int16_t{BottomRow}; }
void MoveDown(EditorState& e, uint8_t) { e.CursorY = e.CursorY < BottomRow ? Step(e.CursorY, 1) : int16_t{TopRow}; }
void MoveLeft(EditorState& e, uint8_t) {
  e.CursorX = e.CursorX > FirstColumn ? Step(e.CursorX, -3) : int16_t{LastColumn};
}
void MoveRight(EditorState& e, uint8_t) {
  e.CursorX = e.CursorX < LastColumn ? Step(e.CursorX, 3) : int16_t{FirstColumn};
}

void NextLevel(EditorState& e, uint8_t) {
  int level = e.levels.CurrentLevel;
  ChangeLevel(e, level == LevelCount - 1 ? 0 : level + 1);
}
void PreviousLevel(EditorState& e, uint8_t) {
  int level = e.levels.CurrentLevel;
  ChangeLevel(e, level == 0 ? LevelCount - 1 : level - 1);
}
// The key's code is the level's number, 1..LevelCount.
void JumpToLevel(EditorState& e, uint8_t code) { ChangeLevel(e, code - 1); }

void CycleKey(EditorState& e, uint8_t) { CycleBrick(e); }
template <int Brick>
void SetBrickKey(EditorState& e, uint8_t) {
  SetBrick(e, Brick);
}
template <int Brick>
void FillRowKey(EditorState& e, uint8_t) {
  FillRow(e, e.CurrentRow, Brick);
}
template <int Brick>
void FillColumnKey(EditorState& e, uint8_t) {
  FillColumn(e, e.CurrentBitColumn, Brick);
}
void HelpKey(EditorState& e, uint8_t) { ShowQuickHelp(e); }

void QuitAndSave(EditorState& e, uint8_t) {
  StoreLevel(e.levels, e.levels.CurrentLevel);
  e.end = RunEnd::QuitAndSave;
}
void Quit(EditorState& e, uint8_t) { e.end = RunEnd::Quit; }

// --- the key table ------------------------------------------------------------------------

// One row a key code. A cursor key's scan code arrives as a code of its own after a 0 and is the
// same code as a capital letter ('H' is ScanUp): the cursor keys are named by their scan codes, and
// binding one of those letters to another command binds a code twice, which does not compile. Any
// code that is both a character and a scan code binds both keys; the table's test lists the pairs
// that are meant.
constexpr KeyBinding CommandKeys[] = {
    {ScanUp, MoveUp},        // and "H"
    {ScanDown, MoveDown},    // and "P"
    {ScanLeft, MoveLeft},    // and "K"
    {ScanRight, MoveRight},  // and "M"
    {'=', NextLevel},
    {'-', PreviousLevel},
    {' ', CycleKey},
    {'A', SetBrickKey<NoBrick>},
    {'a', SetBrickKey<NoBrick>},
    {'S', SetBrickKey<NormalBrick>},
    {'s', SetBrickKey<NormalBrick>},
    {'D', SetBrickKey<UnbreakableBrick>},
    {'d', SetBrickKey<UnbreakableBrick>},
    {'F', SetBrickKey<BonusBrick>},
    {'f', SetBrickKey<BonusBrick>},
    {'h', HelpKey},
    {'1', FillRowKey<NoBrick>},
    {'2', FillColumnKey<NoBrick>},
    {'3', FillRowKey<NormalBrick>},
    {'4', FillColumnKey<NormalBrick>},
    {'5', FillRowKey<UnbreakableBrick>},
    {'6', FillColumnKey<UnbreakableBrick>},
    {'7', FillRowKey<BonusBrick>},
    {'8', FillColumnKey<BonusBrick>},
    {'Q', QuitAndSave},
    {'q', QuitAndSave},
    {EscCode, Quit},
};

// Codes 1..25 (Alt+keypad number, Ctrl+A..Ctrl+Y, Backspace, Tab, Enter) jump to that level.
constexpr size_t KeyTableSize = std::size(CommandKeys) + LevelCount;
constexpr std::array<KeyBinding, KeyTableSize> Bindings = [] {
  std::array<KeyBinding, KeyTableSize> rows{};
  size_t next = 0;
  for (const KeyBinding& row : CommandKeys) rows[next++] = row;
  for (int level = 1; level <= LevelCount; ++level) rows[next++] = {static_cast<uint8_t>(level), JumpToLevel};
  return rows;
}();

constexpr bool EachCodeBoundOnce() {
  std::array<bool, 256> bound{};
  for (const KeyBinding& row : Bindings) {
    if (bound[row.code]) return false;
    bound[row.code] = true;
  }
  return true;
}
static_assert(EachCodeBoundOnce(), "a key code is bound twice in the key table");

// The command of each code, from the table.
constexpr std::array<KeyCommand, 256> CommandOfCode = [] {
  std::array<KeyCommand, 256> commands{};
  for (const KeyBinding& row : Bindings) commands[row.code] = row.command;
  return commands;
}();

// Carries out the command bound to one key code; a command that ends the loop says how in
// editor.end. A code without a command does nothing.
void DoKeyCommand(EditorState& editor, uint8_t code) {
  if (KeyCommand command = CommandOfCode[code]) command(editor, code);
}

}  // namespace

std::span<const KeyBinding> KeyTable() { return Bindings; }

RunEnd RunEditor(EditorState& editor) {
  editor.end = RunEnd::StillEditing;
  while (editor.end == RunEnd::StillEditing) {
    DoKeyCommand(editor, ReadKeyCode(editor.console));
    // With the next key already there, its own redraw would cover this one before anybody saw
    // it. The grid position is found all the same, for the next key to act on, and the position
    // line is written: a two-digit X leaves its trailing blank's colour behind, which the last
    // frame must show as a redraw after every key would.
    if (editor.end != RunEnd::StillEditing || !KeyIsWaiting(editor.console)) {
      DrawGrid(editor);
      DrawCursorBlock(editor);
    } else {
      FindGridPosition(editor);
      DrawPositionLine(editor);
    }
  }
  return editor.end;
}

void SetBrick(EditorState& editor, int code) {
  if (IsBrickCode(code)) SetCellPair(editor, editor.CurrentRow, editor.CurrentBitColumn, code);
}

void FillRow(EditorState& editor, int row, int code) {
  if (!IsBrickCode(code)) return;
  for (int cell = 1; cell < RowCells; cell += 2) SetCellPair(editor, row, cell, code);
}

void FillColumn(EditorState& editor, int cell, int code) {
  if (!IsBrickCode(code)) return;
  for (int row = 1; row <= LevelRows; ++row) SetCellPair(editor, row, cell, code);
}

void CycleBrick(EditorState& editor) {
  int code = BrickAt(editor.levels.EditGrid, editor.CurrentRow, (editor.CurrentBitColumn + 1) / 2);
  SetCellPair(editor, editor.CurrentRow, editor.CurrentBitColumn, (code + 1) & 3);
}
