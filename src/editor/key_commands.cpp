// The key loop and the grid edits it carries out.
#include "console/console.h"
#include "console/pc_keyboard.h"
#include "editor/editor.h"
#include "level/level.h"

namespace {

constexpr uint8_t KeyEsc = 27;

int16_t Step(int16_t value, int by) { return static_cast<int16_t>(value + by); }

void MoveUp(EditorState& e) { e.CursorY = e.CursorY > TopRow ? Step(e.CursorY, -1) : int16_t{BottomRow}; }
void MoveDown(EditorState& e) { e.CursorY = e.CursorY < BottomRow ? Step(e.CursorY, 1) : int16_t{TopRow}; }
void MoveLeft(EditorState& e) { e.CursorX = e.CursorX > FirstColumn ? Step(e.CursorX, -3) : int16_t{LastColumn}; }
void MoveRight(EditorState& e) { e.CursorX = e.CursorX < LastColumn ? Step(e.CursorX, 3) : int16_t{FirstColumn}; }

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

// Carries out the command bound to one key code; a command that ends the loop says how in
// editor.end. A cursor key's scan code arrives as a code of its own after a 0 and is the same
// code as a capital letter ('H' is ScanUp): the cursor keys are named, so that binding one of
// those letters to another command does not compile rather than silently take a cursor key.
void DoKeyCommand(EditorState& editor, uint8_t code) {
  const int level = editor.levels.CurrentLevel;
  const int row = editor.CurrentRow;
  const int column = editor.CurrentBitColumn;
  switch (code) {
    case ScanUp: MoveUp(editor); break;  // and "H"
    case ScanDown: MoveDown(editor); break;  // and "P"
    case ScanLeft: MoveLeft(editor); break;  // and "K"
    case ScanRight: MoveRight(editor); break;  // and "M"
    case '=': ChangeLevel(editor, level == LevelCount - 1 ? 0 : level + 1); break;
    case '-': ChangeLevel(editor, level == 0 ? LevelCount - 1 : level - 1); break;
    case ' ': CycleBrick(editor); break;
    case 'A': case 'a': SetBrick(editor, NoBrick); break;
    case 'S': case 's': SetBrick(editor, NormalBrick); break;
    case 'D': case 'd': SetBrick(editor, UnbreakableBrick); break;
    case 'F': case 'f': SetBrick(editor, BonusBrick); break;
    case 'h': ShowQuickHelp(editor); break;
    case '1': FillRow(editor, row, NoBrick); break;
    case '2': FillColumn(editor, column, NoBrick); break;
    case '3': FillRow(editor, row, NormalBrick); break;
    case '4': FillColumn(editor, column, NormalBrick); break;
    case '5': FillRow(editor, row, UnbreakableBrick); break;
    case '6': FillColumn(editor, column, UnbreakableBrick); break;
    case '7': FillRow(editor, row, BonusBrick); break;
    case '8': FillColumn(editor, column, BonusBrick); break;
    case 'Q': case 'q':
      StoreLevel(editor.levels, editor.levels.CurrentLevel);
      editor.end = RunEnd::QuitAndSave;
      break;
    case KeyEsc: editor.end = RunEnd::Quit; break;
    default:
      // Codes 1..25 (Alt+keypad number, Ctrl+A..Ctrl+Y, Backspace, Tab, Enter) jump to that level.
      if (code >= 1 && code <= LevelCount) ChangeLevel(editor, code - 1);
      break;
  }
}

}  // namespace

RunEnd RunEditor(EditorState& editor) {
  editor.end = RunEnd::StillEditing;
  while (editor.end == RunEnd::StillEditing) {
    DoKeyCommand(editor, ReadKeyCode());
    // With the next key already there, its own redraw would cover this one before anybody saw
    // it. The grid position is found all the same, for the next key to act on, and the position
    // line is written: a two-digit X leaves its trailing blank's colour behind, which the last
    // frame must show as a redraw after every key would.
    if (editor.end != RunEnd::StillEditing || !KeyIsWaiting()) {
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
