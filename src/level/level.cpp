#include "level/level.h"

#include "console/console.h"
#include "level/text_forms.h"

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
    for (int byte = 1; byte <= RowBytes; ++byte)
      HexByteToGrid(ByteToHex(StoreByte(level, row, byte)).View(), 3 * (row - 1) + byte);
  SetTextColor(ColorBlack);
  SetBackgroundColor(ColorWhite);  // the console keeps the low three bits: light grey
  WriteLevelIndicator();
  StopOnPendingIoError();
}

void HexByteToGrid(std::string_view text, int byteNumber) {
  FixedText<8> bits;
  bits.Append(HexDigitToNibble(text.size() > 0 ? text[0] : '0'));
  bits.Append(HexDigitToNibble(text.size() > 1 ? text[1] : '0'));
  int row = (byteNumber - 1) / 3 + 1;
  int firstCell = 8 * ((byteNumber - 1) % 3) + 1;
  for (int i = 0; i < 8; ++i) GridCell(row, firstCell + i) = bits.chars[i] == '1' ? 1 : 0;
}

void StoreLevel(int16_t level) {
  if (IsGridEmpty()) {
    RestoreDefaultLevel(level);
    return;
  }
  for (int row = LevelRows; row >= 1; --row) {
    RowToHexText(row);
    for (int byte = 1; byte <= RowBytes; ++byte)
      StoreByte(level, row, byte) = static_cast<uint8_t>(HexToInt(RowHexTexts[byte - 1].View(), 16) & 0xFF);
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
