// The painter: from the terminal's description, what the terminal shows and the new frame, the
// bytes that make the terminal show the frame, in a buffer the caller writes out. No I/O and no
// state of its own: everything it knows about the terminal is in a TerminalScreen.
//
// Only cells whose look differs from what the terminal shows are written (a blank counts by its
// background alone), attributes carry over from cell to cell and frame to frame, and the hidden
// cursor is moved by the cheapest of rewriting a few cells, cursor forward or cursor address. A
// frame that changes much of the screen goes out over a clear where that takes fewer bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "terminal/terminal_description.h"

// The bytes of one write. A paint stops early rather than overflow it: write the bytes out,
// empty it and paint again, and the paint goes on where it stopped.
struct PaintBuffer {
  std::array<char, 32768> bytes;  // not zeroed: only what a paint writes is ever touched
  size_t length = 0;
  std::string_view View() const { return {bytes.data(), length}; }
};

// Colours as the terminal numbers them (ANSI order), -1 for its default.
struct Style {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Style&) const = default;
};

// The smallest terminal that shows the whole editor: with 24 rows, row 25's text goes on row 24.
constexpr int SmallestRows = 24;
constexpr int SmallestColumns = ScreenColumns;

// What the terminal shows, as far as the painter knows.
struct TerminalScreen {
  int rows = 0;  // the terminal's size
  int columns = 0;
  std::array<std::array<uint32_t, ScreenColumns>, ScreenRows> looks{};  // valid only with `known`
  bool known = false;  // false: the next paint starts from a clear
  bool noticeShown = false;
  int cursorRow = -1;  // 0-based; -1 unknown
  int cursorColumn = -1;
  Style style;
  bool styleKnown = false;
  int altCharset = -1;  // 0 off, 1 on, -1 unknown
  int lastRowShift = 0;  // in 24 rows: how far right row 25's text lies over row 24
};

// A terminal of this size whose contents are unknown: after a start, a resize or a stop.
TerminalScreen UnknownTerminalScreen(int rows, int columns);

// Makes the terminal show `frame` (or, in a terminal smaller than 80 x 24, a notice of the size
// needed). False when the buffer filled first: write it out, empty it, and call again.
bool PaintFrame(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                PaintBuffer& buffer);

// How far the final screen has come.
struct FinalScreenProgress {
  int row = 0;
  int column = 0;
};

// The final screen for the normal screen, from where the cursor is: rows 1 to the last
// non-blank one in their colours, trailing blanks cut, each row ended by a "\n" with the
// attributes reset. False when the buffer filled first, as above.
bool PaintFinalScreen(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                      FinalScreenProgress& progress, PaintBuffer& buffer);

// Full-screen mode: the alternate screen, the line-drawing set made available, cursor hidden.
void AppendEnterFullScreen(const TerminalDescription& description, PaintBuffer& buffer);
// Back to the normal screen with plain attributes and the cursor shown. Where the terminal has no
// alternate screen it is left clear, so that what follows starts at the top left.
void AppendLeaveFullScreen(const TerminalDescription& description, PaintBuffer& buffer);
