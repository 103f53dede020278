// The key loop and the grid edits it carries out.
#include "console/console.h"
#include "editor/editor.h"
#include "files/asm_writer.h"  // SaveRequested
#include "level/level.h"

namespace {

constexpr int TopRow = 8, BottomRow = 13, FirstColumn = 2, LastColumn = 35;
constexpr uint8_t KeyEsc = 27;

void MoveUp() { CursorY = CursorY > TopRow ? static_cast<int16_t>(CursorY - 1) : BottomRow; }
void MoveDown() { CursorY = CursorY < BottomRow ? static_cast<int16_t>(CursorY + 1) : TopRow; }
void MoveLeft() { CursorX = CursorX > FirstColumn ? static_cast<int16_t>(CursorX - 3) : LastColumn; }
void MoveRight() { CursorX = CursorX < LastColumn ? static_cast<int16_t>(CursorX + 3) : FirstColumn; }

// Every level change stores the level on screen first, even when it is the one loaded next.
void ChangeLevel(int level) {
  StoreLevel(CurrentLevel);
  LoadLevel(static_cast<int16_t>(level));
}

void SetCellPair(int row, int cell, int code) {
  GridCell(row, cell) = static_cast<uint8_t>((code >> 1) & 1);
  GridCell(row, cell + 1) = static_cast<uint8_t>(code & 1);
}

bool IsBrickCode(int code) { return code >= NoBrick && code <= BonusBrick; }

// Carries out the command bound to one key code. True when the key ends the loop.
bool DoKeyCommand(uint8_t code) {
  switch (code) {
    case 'H': MoveUp(); break;
    case 'P': MoveDown(); break;
    case 'K': MoveLeft(); break;
    case 'M': MoveRight(); break;
    case '=': ChangeLevel(CurrentLevel == LevelCount - 1 ? 0 : CurrentLevel + 1); break;
    case '-': ChangeLevel(CurrentLevel == 0 ? LevelCount - 1 : CurrentLevel - 1); break;
    case ' ': CycleBrick(); break;
    case 'A': case 'a': SetBrick(NoBrick); break;
    case 'S': case 's': SetBrick(NormalBrick); break;
    case 'D': case 'd': SetBrick(UnbreakableBrick); break;
    case 'F': case 'f': SetBrick(BonusBrick); break;
    case 'h': ShowQuickHelp(); break;
    case '1': FillRow(CurrentRow, NoBrick); break;
    case '2': FillColumn(CurrentBitColumn, NoBrick); break;
    case '3': FillRow(CurrentRow, NormalBrick); break;
    case '4': FillColumn(CurrentBitColumn, NormalBrick); break;
    case '5': FillRow(CurrentRow, UnbreakableBrick); break;
    case '6': FillColumn(CurrentBitColumn, UnbreakableBrick); break;
    case '7': FillRow(CurrentRow, BonusBrick); break;
    case '8': FillColumn(CurrentBitColumn, BonusBrick); break;
    case 'Q': case 'q':
      StoreLevel(CurrentLevel);
      SaveRequested = true;
      return true;
    case KeyEsc: return true;
    default:
      // Codes 1..25 (Alt+keypad number, Ctrl+A..Ctrl+Y, Backspace, Tab, Enter) jump to that level.
      if (code >= 1 && code <= LevelCount) ChangeLevel(code - 1);
      break;
  }
  return false;
}

}  // namespace

void RunEditor() {
  for (;;) {
    uint8_t code = ReadKeyCode();
    bool quit = DoKeyCommand(code);
    // With the next key already there, its own redraw would cover this one before anybody saw
    // it. The position line is written all the same: it also derives the grid position the next
    // key acts on, and a two-digit X leaves its trailing blank's colour behind, which the last
    // frame must show as a redraw after every key would.
    if (quit || !KeyIsWaiting()) {
      DrawGrid();
      DrawCursorBlock();
    } else {
      DrawPositionLine();
    }
    if (quit) return;
  }
}

void SetBrick(int code) {
  if (IsBrickCode(code)) SetCellPair(CurrentRow, CurrentBitColumn, code);
}

void FillRow(int row, int code) {
  if (!IsBrickCode(code)) return;
  for (int cell = 1; cell < RowCells; cell += 2) SetCellPair(row, cell, code);
}

void FillColumn(int cell, int code) {
  if (!IsBrickCode(code)) return;
  for (int row = 1; row <= LevelRows; ++row) SetCellPair(row, cell, code);
}

void CycleBrick() {
  int code = GridCell(CurrentRow, CurrentBitColumn) * 2 + GridCell(CurrentRow, CurrentBitColumn + 1);
  SetCellPair(CurrentRow, CurrentBitColumn, (code + 1) & 3);
}
