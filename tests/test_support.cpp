/*
 * Runs the program inside the test process and reads back what it drew. A run resets the shared
 * testEditor, passes its arguments to the program and ends when the backend throws ProgramExit;
 * the helpers can then read that same editor's screen and grid. Columns and rows passed to them
 * are 1-based, while a ScreenGrid is indexed from 0.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "console/console_backend.h"
#include "driver/program.h"
#include "level/level.h"

// Every terminal a test describes comes from the build tree (tests/fixtures/terminals.ti),
// whatever the machine's own terminal database holds.
const bool terminalDatabaseChosen = setenv("TERMINFO", QX_TERMINFO_DIR, 1) == 0;

int RunProgramWith(TestBackend& backend, std::initializer_list<const char*> arguments) {
  StartFresh(backend);
  std::vector<const char*> argv{"qxedit"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  try {
    RunProgram(testEditor, static_cast<int>(argv.size()), argv.data());
  } catch (const ProgramExit& exit) {
    // The status arrives in the exception, which unwinds the whole run back to here.
    return exit.status;
  }
}

std::vector<std::string> ExpectedLines(const std::string& name) {
  std::ifstream file(QX_EXPECTED_DIR "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string ScreenText(const ScreenGrid& screen, int column, int row, int length) {
  std::string text;
  // Column 78 with length 3 reads indexes 77 to 79; the caller keeps the span within the row.
  for (int c = column; c < column + length; ++c) text.push_back(static_cast<char>(screen[row - 1][c - 1].code));
  return text;
}

std::string ScreenText(int column, int row, int length) {
  return ScreenText(ConsoleScreen(testEditor.console), column, row, length);
}

std::string ScreenRowText(int row) {
  std::string text = ScreenText(1, row, ScreenColumns);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\xFF')) text.pop_back();
  return text;
}

ScreenCell CellAt(int column, int row) { return ConsoleScreen(testEditor.console)[row - 1][column - 1]; }

// A wrong text is reported and the colours are still checked, but the first wrong colour ends the
// check, giving one message rather than one per cell.
void ExpectPlaced(const ScreenGrid& screen, const Placed& p) {
  int length = static_cast<int>(p.text.size());
  EXPECT_EQ(ScreenText(screen, p.column, p.row, length), p.text) << "at " << p.column << "," << p.row;
  for (int i = 0; i < length; ++i) {
    uint8_t attribute = screen[p.row - 1][p.column - 1 + i].attribute;
    ASSERT_EQ(Foreground(attribute), p.foreground) << p.text << " column " << p.column + i << ", row " << p.row;
    ASSERT_EQ(Background(attribute), p.background) << p.text << " column " << p.column + i << ", row " << p.row;
  }
}

std::string GridRowBits(int row) {
  std::string bits;
  for (int cell = 1; cell <= RowCells; ++cell) bits += GridCell(testEditor.levels.EditGrid, row, cell) ? '1' : '0';
  return bits;
}

// Returns the first difference in reading order, or an empty string. The foreground of a blank is
// skipped as it does not show; testing x alone is enough because the codes are already equal.
std::string VisibleDifference(const ScreenGrid& a, const ScreenGrid& b) {
  for (int row = 0; row < ScreenRows; ++row)
    for (int column = 0; column < ScreenColumns; ++column) {
      ScreenCell x = a[row][column], y = b[row][column];
      bool same = x.code == y.code && Background(x.attribute) == Background(y.attribute) &&
                  (IsBlankCode(x.code) || Foreground(x.attribute) == Foreground(y.attribute));
      if (!same)
        return "cell " + std::to_string(column + 1) + "," + std::to_string(row + 1) + ": " +
               std::to_string(x.code) + "/" + std::to_string(x.attribute) + " vs " + std::to_string(y.code) + "/" +
               std::to_string(y.attribute);
    }
  return "";
}
