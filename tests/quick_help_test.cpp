// The quick help: the screen as a user sees it, that only Enter leaves it, and that the editor
// comes back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pc_keyboard.h"
#include "editor/editor.h"
#include "level/level.h"
#include "support/test_backend.h"
#include "test_support.h"

namespace {

TEST(QuickHelp, TheScreenShowsExactlyTheHelpInBlackOnLightGrey) {
  TestBackend backend;
  backend.QueueKeys("h");
  RunProgramWith(backend);
  const ScreenGrid& help = backend.lastFrame;
  std::vector<std::string> expected = ExpectedLines("quick_help.txt");
  ASSERT_EQ(expected.size(), size_t{ScreenRows});
  for (int row = 1; row <= ScreenRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    std::string shown = ScreenText(help, 1, row, ScreenColumns);
    EXPECT_EQ(shown, expected[row - 1] + std::string(ScreenColumns - expected[row - 1].size(), ' '));
    for (const ScreenCell& cell : help[row - 1]) {
      ASSERT_EQ(Foreground(cell.attribute), ColorBlack);
      ASSERT_EQ(Background(cell.attribute), ColorLightGrey);
    }
  }
  // Rows 1 to 3 are those of the editor screen.
  TestBackend editor;
  RunProgramWith(editor);
  for (int row = 1; row <= 3; ++row)
    EXPECT_EQ(ScreenText(help, 1, row, ScreenColumns), ScreenText(editor.lastFrame, 1, row, ScreenColumns)) << row;
}

TEST(QuickHelp, OnlyEnterLeavesAndTheEditorComesBackWhole) {
  TestBackend before;
  before.QueueKeys({'M', 'P'});
  RunProgramWith(before);

  TestBackend backend;
  // Esc, q, h, Up and F1 are all read and dropped while the help is shown.
  backend.QueueKeys({'M', 'P', 'h', EscCode, 'q', 'h', 0, ScanUp, 0, ScanF1, EnterCode});
  EXPECT_EQ(RunProgramWith(backend), 255);
  EXPECT_EQ(testEditor.CursorX, 5);
  EXPECT_EQ(testEditor.CursorY, 9);
  EXPECT_EQ(testEditor.levels.CurrentLevel, 0);
  EXPECT_EQ(VisibleDifference(backend.lastFrame, before.lastFrame), "");  // no trace of the help
}

}  // namespace
