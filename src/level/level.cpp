#include "level/level.h"

#include "console/console.h"

std::array<PackedLevel, LevelCount> LevelStore;
std::array<GridRow, LevelRows> EditGrid;
int16_t CurrentLevel;

void WriteLevelIndicator() {
  MoveCursor(27, 15);
  WriteText("Current level=");
  WriteNumber(CurrentLevel + 1);
  WriteText(' ');  // clears the second digit when a one-digit number follows a two-digit one
  WriteLineEnd();
}

void LoadLevel(int16_t level) {
  CurrentLevel = level;
  for (int row = 1; row <= LevelRows; ++row)
    for (int byte = 1; byte <= RowBytes; ++byte) {
      uint8_t value = StoreByte(level, row, byte);
      for (int i = 1; i <= 8; ++i) GridCell(row, 8 * (byte - 1) + i) = (value >> (8 - i)) & 1;  // bit 7 first
    }
  SetTextColor(ColorBlack);
  SetBackgroundColor(ColorWhite);  // the console keeps the low three bits: light grey
  WriteLevelIndicator();
  StopOnPendingIoError();
}

void StoreLevel(int16_t level) {
  if (IsGridEmpty()) {
    RestoreDefaultLevel(level);
    return;
  }
  for (int row = 1; row <= LevelRows; ++row)
    for (int byte = 1; byte <= RowBytes; ++byte) {
      uint8_t value = 0;
      for (int i = 1; i <= 8; ++i)
        if (GridCell(row, 8 * (byte - 1) + i) == 1) value |= static_cast<uint8_t>(1 << (8 - i));
      StoreByte(level, row, byte) = value;
    }
}

bool IsGridEmpty() {
  for (int row = 1; row <= LevelRows; ++row)
    for (int cell = 1; cell < RowCells; cell += 2)
      if (GridCell(row, cell) == 0 && GridCell(row, cell + 1) == 1) return false;
  return true;
}

void RestoreDefaultLevel(int16_t level) { LevelStore[level] = DefaultLevels[level]; }

void ResetLevelModel() {
  LevelStore = {};
  EditGrid = {};
  CurrentLevel = 0;
}
