// The quick help: its rows, that only Enter leaves it, and that the editor comes back whole.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "support/test_backend.h"
#include "editor/editor.h"
#include "level/level.h"
#include "test_support.h"

namespace {

// Every text of the 25 rows at its column; every other cell is blank.
TEST(QuickHelp, EveryRowExactlyInBlackOnLightGrey) {
  TestBackend backend;
  backend.QueueKeys("h");
  RunProgramWith(backend);
  const ScreenGrid& help = backend.lastFrame;
  const Placed texts[] = {
      {27, 1, "----------------------------"},
      {25, 2, "Quibrix level maker!v1.0"},
      {26, 3, CreditLine},
      {3, 5, "Note: If there is not a"}, {33, 5, "BRICKS ARE:"}, {53, 5, "Note: Level numbers"},
      {3, 6, "valid QXLEVELS.85S file"}, {32, 6, "A,00: Blank"}, {53, 6, "are one higher than"},
      {3, 7, "in the current directory"}, {32, 7, "S,01: Breakable"}, {53, 7, "what it will appear as"},
      {3, 8, "the default 25 levels are"}, {32, 8, "D,10: UnBreakable"}, {53, 8, "in Quibrix."},
      {3, 9, "loaded."}, {32, 9, "F,11: Bonus"}, {53, 9, "Ex. Level1(Here)=Level0(QX)"},
      {3, 11, "Space \"toggles\" the current block. In other words, if it was 00 before,"},
      {2, 12, "now it's 01, if a 01 before, now it's a 10, etc.."},
      {2, 14, "A,S,D,F simply set the current brick to the approprate value."},
      {2, 16, "Number: Sets the current: To:"}, {38, 16, "Note: Empty levels are not permitted."},
      {2, 17, "1"}, {10, 17, "Row"}, {31, 17, "A"}, {38, 17, "If you attempt to change levels or"},
      {2, 18, "2"}, {10, 18, "Column"}, {31, 18, "A"}, {38, 18, "save changes with an empty level on"},
      {2, 19, "3"}, {10, 19, "Row"}, {31, 19, "S"}, {38, 19, "the screen, it will be replaced with"},
      {2, 20, "4"}, {10, 20, "Column"}, {31, 20, "S"}, {38, 20, "the appropriate level from the origional"},
      {2, 21, "5"}, {10, 21, "Row"}, {31, 21, "D"}, {38, 21, "25 that came with Quibrix."},
      {2, 22, "6"}, {10, 22, "Column"}, {31, 22, "D"}, {38, 22, "(A level must contain at least"},
      {2, 23, "7"}, {10, 23, "Row"}, {31, 23, "F"}, {38, 23, "ONE breakable brick to not be empty.)"},
      {2, 24, "8"}, {10, 24, "Column"}, {31, 24, "F"},
      {32, 25, "<Press Enter>"},
  };
  std::array<std::string, ScreenRows> rows;
  rows.fill(std::string(ScreenColumns, ' '));
  for (const Placed& t : texts) rows[t.row - 1].replace(t.column - 1, t.text.size(), t.text);
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(ScreenText(help, 1, row, ScreenColumns), rows[row - 1]) << row;
  for (const ScreenRow& row : help)
    for (const ScreenCell& cell : row) {
      ASSERT_EQ(Foreground(cell.attribute), 0);
      ASSERT_EQ(Background(cell.attribute), 7);
    }
}

TEST(QuickHelp, OnlyEnterLeavesAndTheEditorComesBackWhole) {
  TestBackend before;
  before.QueueKeys({'M', 'P'});
  RunProgramWith(before);

  TestBackend backend;
  // Esc, q, h, Up and F1 are all read and dropped while the help is shown.
  backend.QueueKeys({'M', 'P', 'h', 27, 'q', 'h', 0, 72, 0, 59, 13});
  EXPECT_EQ(RunProgramWith(backend), 255);
  EXPECT_EQ(testEditor.CursorX, 5);
  EXPECT_EQ(testEditor.CursorY, 9);
  EXPECT_EQ(testEditor.levels.CurrentLevel, 0);
  EXPECT_EQ(VisibleDifference(backend.lastFrame, before.lastFrame), "");  // no trace of the help
}

}  // namespace
