// The quick help: its rows, that only Enter leaves it, and that the editor comes back whole.
#include <gtest/gtest.h>

#include <string>

#include "support/test_backend.h"
#include "editor/editor.h"
#include "level/level.h"
#include "test_support.h"

namespace {

TEST(QuickHelp, RowsAtTheirColumnsInBlackOnLightGrey) {
  TestBackend backend;
  backend.QueueKeys("h");
  RunProgramWith(backend);
  const ScreenGrid& help = backend.lastFrame;
  struct Placed {
    int column, row;
    const char* text;
  };
  const Placed texts[] = {
      {27, 1, "----------------------------"},
      {25, 2, "Quibrix level maker!v1.0"},
      {3, 5, "Note: If there is not a"}, {33, 5, "BRICKS ARE:"}, {53, 5, "Note: Level numbers"},
      {32, 8, "D,10: UnBreakable"}, {53, 9, "Ex. Level1(Here)=Level0(QX)"},
      {3, 11, "Space \"toggles\" the current block. In other words, if it was 00 before,"},
      {2, 12, "now it's 01, if a 01 before, now it's a 10, etc.."},
      {2, 14, "A,S,D,F simply set the current brick to the approprate value."},
      {2, 16, "Number: Sets the current: To:"}, {38, 16, "Note: Empty levels are not permitted."},
      {2, 20, "4"}, {10, 20, "Column"}, {31, 20, "S"}, {38, 20, "the appropriate level from the origional"},
      {2, 24, "8"}, {10, 24, "Column"}, {31, 24, "F"},
      {32, 25, "<Press Enter>"},
  };
  for (const Placed& p : texts)
    EXPECT_EQ(ScreenText(help, p.column, p.row, static_cast<int>(std::string(p.text).size())), p.text)
        << p.column << "," << p.row;
  EXPECT_EQ(ScreenText(help, 26, 3, static_cast<int>(CreditLine.size())), CreditLine);
  for (int row : {4, 10, 13, 15})
    EXPECT_EQ(ScreenText(help, 1, row, 80), std::string(80, ' ')) << row;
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
  EXPECT_EQ(CursorX, 5);
  EXPECT_EQ(CursorY, 9);
  EXPECT_EQ(CurrentLevel, 0);
  EXPECT_EQ(VisibleDifference(backend.lastFrame, before.lastFrame), "");  // no trace of the help
}

}  // namespace
