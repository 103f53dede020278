// The hexadecimal and bit texts of a grid row, and the conversions behind them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "level/fixed_text.h"
#include "level/level.h"

using HexText = FixedText<8>;

extern const std::string_view HexDigits;  // "0123456789ABCDEF"

// The texts of one grid row; index 0..2 is byte 1..3.
struct RowTexts {
  std::array<HexText, 3> RowHexTexts;   // two hexadecimal digits each
  std::array<Text, 3> HighNibbleTexts;  // bit text of the high half of each byte
  std::array<Text, 3> LowNibbleTexts;   // bit text of the low half of each byte
};

RowTexts RowToHexText(const LevelGrid& grid, int row);
// Appends "1" or "0" for each cell first..last of the row; the text is not cleared first.
void CellsToBitText(Text& text, const LevelGrid& grid, int row, int firstCell, int lastCell);
// "0000".."1111" to "0".."F"; any other text gives '0'.
char NibbleToHexDigit(std::string_view bitText);
// Two digits for 0..255, high digit first; no caller passes any other value, which gives "00".
HexText ByteToHex(int16_t value);
