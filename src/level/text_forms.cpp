#include "level/text_forms.h"

#include "level/level.h"

const std::string_view HexDigits = "0123456789ABCDEF";

std::array<HexText, 3> RowHexTexts;
std::array<Text, 3> HighNibbleTexts;
std::array<Text, 3> LowNibbleTexts;

namespace {

constexpr std::array<std::string_view, 16> NibbleTexts = {
    "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
    "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

}  // namespace

void RowToHexText(int row) {
  for (int j = 0; j < 3; ++j) {
    HighNibbleTexts[j].Clear();
    LowNibbleTexts[j].Clear();
    CellsToBitText(HighNibbleTexts[j], row, 8 * j + 1, 8 * j + 4);
    CellsToBitText(LowNibbleTexts[j], row, 8 * j + 5, 8 * j + 8);
  }
  for (int j = 0; j < 3; ++j) {
    RowHexTexts[j].Clear();
    RowHexTexts[j].Append(NibbleToHexDigit(HighNibbleTexts[j].View()));
    RowHexTexts[j].Append(NibbleToHexDigit(LowNibbleTexts[j].View()));
  }
}

void CellsToBitText(Text& text, int row, int firstCell, int lastCell) {
  for (int cell = firstCell; cell <= lastCell; ++cell) text.Append(GridCell(row, cell) == 1 ? '1' : '0');
}

char NibbleToHexDigit(std::string_view bitText) {
  for (size_t i = 0; i < NibbleTexts.size(); ++i)
    if (bitText == NibbleTexts[i]) return HexDigits[i];
  return '0';
}

std::string_view HexDigitToNibble(char digit) {
  size_t index = HexDigits.find(digit);
  return index == std::string_view::npos ? NibbleTexts[0] : NibbleTexts[index];
}

HexText ByteToHex(int16_t value) {
  HexText text;
  if (value < 0) {
    text.Append("00");
    return text;
  }
  int v = value;
  int previousExponent = -1;  // no digit produced yet
  int exponent;
  do {
    exponent = 0;
    int power = 1;
    while (v / (power * 16) >= 1) {
      power *= 16;
      ++exponent;
    }
    int digit = v / power;
    v %= power;
    // Zeros for the powers of 16 that the remainder skipped.
    if (previousExponent >= 0)
      for (int skipped = previousExponent - exponent - 1; skipped > 0; --skipped) text.Append('0');
    text.Append(HexDigits[digit]);
    previousExponent = exponent;
  } while (exponent != 0);
  if (value < 16) {
    HexText padded;
    padded.Append('0');
    padded.Append(text.View());
    return padded;
  }
  return text;
}

int16_t HexToInt(std::string_view text, int16_t base) {
  Text reversed = ReverseText(text);
  uint32_t total = 0;  // kept modulo 2^32; only the low 16 bits are the result
  uint32_t weight = 1;
  for (char c : reversed.View()) {
    auto code = static_cast<unsigned char>(c);
    uint32_t digit = (c >= '0' && c <= '9') ? code - 48u : code - 55u;
    total += digit * weight;
    weight *= static_cast<uint32_t>(base);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(total));
}

Text ReverseText(std::string_view text) {
  Text reversed;
  for (size_t i = text.size(); i > 0; --i) reversed.Append(text[i - 1]);
  return reversed;
}
