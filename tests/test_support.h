// Helpers for tests that run the program, or parts of it, on the test backend.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "support/editor_start.h"
#include "support/test_backend.h"

// Runs the whole program on testEditor with these arguments (program name excluded) on
// `backend`, whose keys are already queued; returns the exit status.
int RunProgramWith(TestBackend& backend, std::initializer_list<const char*> arguments = {});

// The lines of a file in tests/expected: a screen as it shows, one line a row, trailing blanks
// left out.
std::vector<std::string> ExpectedLines(const std::string& name);

// The codes of `length` cells from (column, row), 1-based, as a string.
std::string ScreenText(int column, int row, int length);
std::string ScreenText(const ScreenGrid& screen, int column, int row, int length);
// Row `row` with trailing blanks cut.
std::string ScreenRowText(int row);
ScreenCell CellAt(int column, int row);

// A text expected at (column, row) of a screen, every cell of it in these colours (by default
// those of the fixed texts: black on light grey).
struct Placed {
  int column, row;
  std::string_view text;
  int foreground = ColorBlack, background = ColorLightGrey;
};
void ExpectPlaced(const ScreenGrid& screen, const Placed& p);

// The 24 cells of an edit grid row as "0" and "1".
std::string GridRowBits(int row);
// Empty when both screens look the same: same codes and backgrounds, and the same foreground
// wherever a glyph shows. Else the first differing cell.
std::string VisibleDifference(const ScreenGrid& a, const ScreenGrid& b);
