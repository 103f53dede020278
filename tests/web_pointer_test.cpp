// The page's pointer apart from any browser: bricks under the pointer in, the key codes the page
// hands the editor out, each case played through the real editor to see where the block ends
// and which bricks changed. The browser tests click, tap and stroke on the page itself.
#include "web/web_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pc_keyboard.h"
#include "editor/editor.h"
#include "level/level.h"
#include "support/editor_start.h"
#include "support/test_backend.h"
#include "test_support.h"

namespace {

std::vector<int> Codes(const PointerCodes& codes) {
  return std::vector<int>(codes.codes.begin(), codes.codes.begin() + codes.count);
}

// Every row of level 1 emptied first ("1" on each row, the block back on the top row), then the
// pointer's codes; the run ends with a break when they are used up.
void PlayOnEmptyLevel(const std::vector<int>& codes) {
  TestBackend backend;
  for (int row = 0; row < 6; ++row) backend.QueueKeys("1P");
  for (int code : codes) backend.QueueKeys({code});
  ASSERT_EQ(RunProgramWith(backend), 255);
}

// The level as 6 lines of 12 digits, one a brick: its code 0..3.
std::string Bricks() {
  std::string text;
  for (int row = 1; row <= 6; ++row) {
    for (int brick = 1; brick <= 12; ++brick) text += char('0' + BrickAt(testEditor.levels.EditGrid, row, brick));
    text += '\n';
  }
  return text;
}

std::string EmptyLevel() {
  std::string text;
  for (int row = 1; row <= 6; ++row) text += "000000000000\n";
  return text;
}

TEST(WebPointer, CellsBelongToTheBrickTheyDraw) {
  struct Case {
    int column, row;
    bool onBrick;
    BrickSpot brick;
  };
  const Case cases[] = {
      {2, 8, true, {2, 8}},     {4, 8, true, {2, 8}},    {5, 8, true, {5, 8}},    {37, 13, true, {35, 13}},
      {19, 11, true, {17, 11}}, {1, 8, false, {}},       {38, 8, false, {}},      {2, 7, false, {}},
      {2, 14, false, {}},       {45, 10, false, {}},     {0, 0, false, {}},       {80, 25, false, {}},
  };
  for (const Case& c : cases) {
    BrickSpot brick{-1, -1};
    bool onBrick = BrickAtCell(c.column, c.row, brick);
    EXPECT_EQ(onBrick, c.onBrick) << c.column << "," << c.row;
    if (c.onBrick) {
      EXPECT_TRUE(brick == c.brick) << c.column << "," << c.row << " gave " << brick.x << "," << brick.y;
    }
  }
}

// Taps take the block the short way and never round an edge, whichever way that would be
// shorter; a tap on the block cycles it.
TEST(WebPointer, TapsMoveTheBlockInsideTheGridOrCycleIt) {
  struct Case {
    const char* name;
    BrickSpot brick;
    int moves;  // cursor keys given
  };
  const Case cases[] = {
      {"the far corner", {35, 13}, 16},
      {"the last brick of the top row, not one step left round the edge", {35, 8}, 11},
      {"the bottom row, not one step up round the edge", {2, 13}, 5},
      {"a slant", {14, 10}, 6},
  };
  for (const Case& c : cases) {
    std::vector<int> codes = Codes(TapCodes({FirstColumn, TopRow}, c.brick));
    EXPECT_EQ(codes.size(), 2u * c.moves) << c.name;
    PlayOnEmptyLevel(codes);
    EXPECT_EQ(testEditor.CursorX, c.brick.x) << c.name;
    EXPECT_EQ(testEditor.CursorY, c.brick.y) << c.name;
    EXPECT_EQ(Bricks(), EmptyLevel()) << c.name;
    // And back from there: the block returns without wrapping either.
    std::vector<int> back = codes;
    std::vector<int> home = Codes(TapCodes(c.brick, {FirstColumn, TopRow}));
    back.insert(back.end(), home.begin(), home.end());
    EXPECT_EQ(home.size(), codes.size()) << c.name;
    PlayOnEmptyLevel(back);
    EXPECT_EQ(testEditor.CursorX, FirstColumn) << c.name;
    EXPECT_EQ(testEditor.CursorY, TopRow) << c.name;
  }

  std::vector<int> cycles;
  for (int i = 0; i < 3; ++i) cycles.push_back(Codes(TapCodes({FirstColumn, TopRow}, {FirstColumn, TopRow}))[0]);
  EXPECT_EQ(cycles, std::vector<int>(3, ' '));
  PlayOnEmptyLevel(cycles);
  EXPECT_EQ(Bricks().substr(0, 13), "300000000000\n");
}

// A stroke sets every brick it passes with the pen, the first included, each once, and leaves
// the block on the last; a slanted one crosses a connected path of bricks.
TEST(WebPointer, StrokesSetEveryBrickTheyPass) {
  struct Case {
    const char* name;
    std::vector<BrickSpot> bricks;  // the first, then where the pointer went on to
    int penKey;
    const char* level;
  };
  const Case cases[] = {
      {"along a row", {{5, 9}, {14, 9}}, 'f',
       "000000000000\n033330000000\n000000000000\n000000000000\n000000000000\n000000000000\n"},
      {"back along a row and down a column, the pen unbreakable", {{35, 8}, {26, 8}, {26, 13}}, 'd',
       "000000002222\n000000002000\n000000002000\n000000002000\n000000002000\n000000002000\n"},
      {"a slant, one brick a step", {{2, 8}, {11, 11}}, 's',
       "100000000000\n110000000000\n011000000000\n001100000000\n000000000000\n000000000000\n"},
      {"a step across the whole grid's diagonal", {{35, 13}, {2, 8}}, 'f',
       "330000000000\n033300000000\n000333300000\n000000333000\n000000003330\n000000000033\n"},
      {"a stroke on one brick only sets it", {{8, 12}, {8, 12}}, 'd',
       "000000000000\n000000000000\n000000000000\n000000000000\n002000000000\n000000000000\n"},
  };
  for (const Case& c : cases) {
    std::vector<int> codes = Codes(StrokeStartCodes({FirstColumn, TopRow}, c.bricks[0], c.penKey));
    for (size_t i = 1; i < c.bricks.size(); ++i) {
      std::vector<int> more = Codes(StrokeCodes(c.bricks[i - 1], c.bricks[i], c.penKey));
      codes.insert(codes.end(), more.begin(), more.end());
    }
    PlayOnEmptyLevel(codes);
    EXPECT_EQ(Bricks(), c.level) << c.name;
    EXPECT_EQ(testEditor.CursorX, c.bricks.back().x) << c.name;
    EXPECT_EQ(testEditor.CursorY, c.bricks.back().y) << c.name;
  }
}

TEST(WebPointer, OnlyTheHelpScreenWaitsForEnter) {
  TestBackend backend;
  backend.QueueKeys("h");
  RunProgramWith(backend);
  EXPECT_TRUE(ScreenWaitsForEnter(backend.lastFrame));
  TestBackend editing;
  editing.QueueKeys("h\r");
  RunProgramWith(editing);
  EXPECT_FALSE(ScreenWaitsForEnter(editing.lastFrame));
}

// The pad reads the grid back from the frame: every brick, the one under the block from its row's
// bits, the block and the level number, held against the editor's own state; a frame without the
// grid gives nothing.
TEST(WebPointer, TheGridIsReadBackFromTheFrame) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool shown;
  };
  const Case cases[] = {
      {"the first screen", {}, true},
      {"the block on a bonus brick, after edits on two rows",
       {'f', 0, ScanRight, 'd', 0, ScanDown, '7', 0, ScanLeft, 'f'}, true},
      {"a level of two digits, the block on an unbreakable brick at the far corner",
       {17, 0, ScanUp, 0, ScanLeft, 'd'}, true},
      {"the help", {'s', 'h'}, false},
      {"back from the help", {'s', 'h', '\r', 0, ScanDown}, true},
      {"the farewell", {'f', 27}, false},
  };
  for (const Case& c : cases) {
    TestBackend backend;
    for (int key : c.keys) backend.QueueKeys({key});
    RunProgramWith(backend);
    const ScreenGrid& frame = backend.finished ? ConsoleScreen(testEditor.console) : backend.lastFrame;
    GridOnScreen grid;
    grid.level = -1;
    ASSERT_EQ(ReadGridOnScreen(frame, grid), c.shown) << c.name;
    if (!c.shown) {
      EXPECT_EQ(grid.level, -1) << c.name << ": left as it was";
      continue;
    }
    std::string read, held;
    for (int row = 1; row <= 6; ++row) {
      for (int brick = 1; brick <= 12; ++brick) read += char('0' + grid.bricks[row - 1][brick - 1]);
      read += '\n';
    }
    EXPECT_EQ(read, Bricks()) << c.name;
    EXPECT_EQ(grid.level, testEditor.levels.CurrentLevel + 1) << c.name;
    EXPECT_EQ(grid.blockRow, testEditor.CursorY - TopRow + 1) << c.name;
    EXPECT_EQ(FirstColumn + (grid.blockBrick - 1) * 3, testEditor.CursorX) << c.name;
  }
}

}  // namespace
