/*
 * Turns the screen grid into HTML in a fixed buffer, row by row, opening a new colour span where
 * the attribute changes and escaping HTML's reserved characters.
 */
#include "web/web_screen.h"

#include <cstdio>

#include "console/console_backend.h"

namespace {

void Append(ScreenHtml& html, std::string_view text) {
  // Text that does not fit is cut, so the buffer must cover the worst cell: 22 bytes of opening
  // tag, 5 of escaped ampersand and 7 of closing tag make 34 of its 40.
  size_t room = html.bytes.size() - html.length;
  size_t count = text.size() < room ? text.size() : room;
  text.copy(html.bytes.data() + html.length, count);
  html.length += count;
}

void AppendSpanStart(ScreenHtml& html, uint8_t attribute) {
  char start[32];
  int length = std::snprintf(start, sizeof start, "<span class=\"f%d b%d\">", Foreground(attribute),
                             Background(attribute));
  Append(html, std::string_view(start, static_cast<size_t>(length)));
}

void AppendGlyph(ScreenHtml& html, uint8_t code) {
  switch (code) {
    case '<': Append(html, "&lt;"); break;
    case '>': Append(html, "&gt;"); break;
    case '&': Append(html, "&amp;"); break;
    default: Append(html, GlyphUtf8(code));
  }
}

}  // namespace

void FormatScreenHtml(const ScreenGrid& screen, ScreenHtml& html) {
  html.length = 0;
  for (int r = 0; r < ScreenRows; ++r) {
    if (r > 0) Append(html, "\n");
    const ScreenRow& row = screen[r];
    for (int c = 0; c < ScreenColumns; ++c) {
      // Blink is not shown; a run is cut where the colours change.
      uint8_t attribute = row[c].attribute & 0x7F;
      // Testing c first keeps row[c - 1] inside the row and starts each row with its own span.
      if (c == 0 || attribute != (row[c - 1].attribute & 0x7F)) {
        if (c > 0) Append(html, "</span>");
        AppendSpanStart(html, attribute);
      }
      AppendGlyph(html, row[c].code);
    }
    Append(html, "</span>");
  }
}
