/*
 * Turns the bit cells of a grid row into text in two stages: each half byte becomes a
 * four-character bit text, and that text is looked up to give its hexadecimal digit. ByteToHex
 * stands apart and works on a number directly.
 */
#include "level/text_forms.h"

const std::string_view HexDigits = "0123456789ABCDEF";

namespace {

constexpr std::array<std::string_view, 16> NibbleTexts = {
    "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
    "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

}  // namespace

RowTexts RowToHexText(const LevelGrid& grid, int row) {
  RowTexts texts;
  for (int j = 0; j < 3; ++j) {
    // For j = 1 these are cells 9 to 12, and the low half is cells 13 to 16.
    CellsToBitText(texts.HighNibbleTexts[j], grid, row, 8 * j + 1, 8 * j + 4);
    CellsToBitText(texts.LowNibbleTexts[j], grid, row, 8 * j + 5, 8 * j + 8);
  }
  for (int j = 0; j < 3; ++j) {
    texts.RowHexTexts[j].Append(NibbleToHexDigit(texts.HighNibbleTexts[j].View()));
    texts.RowHexTexts[j].Append(NibbleToHexDigit(texts.LowNibbleTexts[j].View()));
  }
  return texts;
}

void CellsToBitText(Text& text, const LevelGrid& grid, int row, int firstCell, int lastCell) {
  for (int cell = firstCell; cell <= lastCell; ++cell) text.Append(GridCell(grid, row, cell) == 1 ? '1' : '0');
}

char NibbleToHexDigit(std::string_view bitText) {
  for (size_t i = 0; i < NibbleTexts.size(); ++i)
    if (bitText == NibbleTexts[i]) return HexDigits[i];
  return '0';
}

HexText ByteToHex(int16_t value) {
  HexText text;
  if (value < 0 || value > 0xFF) {
    text.Append("00");
    return text;
  }
  // For 47 the shift gives 2 and the mask 15, so the text is "2F".
  text.Append(HexDigits[value >> 4]);
  text.Append(HexDigits[value & 0x0F]);
  return text;
}
