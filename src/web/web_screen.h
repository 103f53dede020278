// The screen as the page shows it: each row one line of character cells, runs of one attribute
// in one span whose classes name the colours ("f15 b0": bright white on black).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/console.h"

// The 25 rows as HTML, separated by "\n"; glyphs as UTF-8, the blank glyph as a blank.
struct ScreenHtml {
  // Worst case: every cell a span of its own with a three-byte glyph.
  std::array<char, ScreenRows * (ScreenColumns * 40 + 1)> bytes{};
  size_t length = 0;
  std::string_view View() const { return {bytes.data(), length}; }
};
void FormatScreenHtml(const ScreenGrid& screen, ScreenHtml& html);
