// The final screen as text, for backends that leave it behind when the program ends.
#include <cstdio>

#include "console/console_backend.h"

// Space, 0 and GlyphBlank count as blank whatever their colours; both trims below rest on this,
// and PrintScreenText writes what they leave.
bool IsBlankCode(uint8_t code) { return code == ' ' || code == 0 || code == GlyphBlank; }

int RowTextLength(const ScreenRow& row) {
  int length = ScreenColumns;
  while (length > 0 && IsBlankCode(row[length - 1].code)) --length;
  return length;
}

// A count, not an index: 5 when row 4 is the last with text, 0 for a blank screen. Blank rows
// above it are kept.
int LastNonBlankRow(const ScreenGrid& screen) {
  int last = ScreenRows;
  while (last > 0 && RowTextLength(screen[last - 1]) == 0) --last;
  return last;
}

std::string_view GlyphUtf8(uint8_t code) {
  static const char ascii[] =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  // Code 65 gives index 33, "A". The view points into static storage, so it outlives the call.
  if (code >= 32 && code < 127) return std::string_view(&ascii[code - 32], 1);
  switch (code) {
    case 0: case GlyphBlank: return " ";
    case GlyphLightShade: return "\u2591";
    case GlyphMediumShade: return "\u2592";
    case GlyphDarkShade: return "\u2593";
    case GlyphFullBlock: return "\u2588";
    default: return "?";
  }
}

void PrintScreenText(std::FILE* out, const ScreenGrid& screen) {
  int rows = LastNonBlankRow(screen);
  for (int r = 0; r < rows; ++r) {
    int length = RowTextLength(screen[r]);
    for (int c = 0; c < length; ++c) {
      // Block glyphs take several bytes, hence the write by size.
      std::string_view glyph = GlyphUtf8(screen[r][c].code);
      std::fwrite(glyph.data(), 1, glyph.size(), out);
    }
    std::fputc('\n', out);
  }
  std::fflush(out);
}
