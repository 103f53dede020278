// The editor screen as the program first shows it: every text at its place in its colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/console_backend.h"
#include "editor/editor.h"
#include "support/test_backend.h"
#include "test_support.h"

namespace {

// Runs the editor on a test backend and compares stretches of its screen with expected text, glyph
// codes and colours. The FirstScreen tests share a fixture that keeps the single frame of a run
// without keys. The GridLines tests queue keys first and look at the last frame, as glyph codes or
// as printed UTF-8, while the indicator test calls ShowLevel on the shared testEditor. Columns and
// rows passed to the helpers count from 1, so direct indexing of a grid subtracts 1 from each.
constexpr int Black = 0, LightGrey = 7, White = 15;

class FirstScreen : public ::testing::Test {
 protected:
  // Runs the whole program anew before each test and copies its frame. A failed assertion here
  // keeps the test body from running, so no test compares the empty grid.
  void SetUp() override {
    ASSERT_EQ(RunProgramWith(backend), 255);  // no keys: the first read is a break
    ASSERT_EQ(backend.framesPresented, 1);
    screen = backend.lastFrame;
  }
  TestBackend backend;
  ScreenGrid screen{};
};

TEST_F(FirstScreen, HeaderHintsAndIndicator) {
  const Placed texts[] = {
      {27, 1, "----------------------------", Black, LightGrey},
      {25, 2, "Quibrix level maker!v1.0", Black, LightGrey},
      {20, 4, "Space to toggle block. A-F to set a block.", Black, LightGrey},
      {24, 5, "-/+ to cycle levels.  Esc to quit.", Black, LightGrey},
      {20, 6, "1-8 odds to set rows and evens for columns.", Black, LightGrey},
      {27, 15, "Current level=1 ", Black, LightGrey},
      {27, 17, "Alt+[Level number] to go straight to level.", Black, LightGrey},
      {32, 19, "Press \"Q\" to exit and save levels.", Black, LightGrey},
      {32, 21, "Press \"h\" for quick help.", Black, LightGrey},
      {2, 6, "X=1 Y=1 ", White, Black},
  };
  for (const Placed& p : texts) ExpectPlaced(screen, p);
  EXPECT_EQ(ScreenText(screen, 1, 3, 26), std::string(25, ' ') + "W");  // the credit line after 25 blanks
  // "X=1 Y=1 " fills columns 2 to 9 and the hint starts at 20, so these ten columns between them
  // must be blank.
  EXPECT_EQ(ScreenText(screen, 10, 6, 10), std::string(10, ' '));
}

TEST_F(FirstScreen, LegendWithGlyphs) {
  const Placed legend[] = {
      {2, 15, "\xFF\xFF\xFF", White, Black}, {6, 15, "Is an empty space.", White, Black},
      {2, 17, "\xB0\xB0\xB0", White, Black}, {6, 17, "Is a normal brick.", White, Black},
      {2, 19, "\xB1\xB1\xB1", White, Black}, {6, 19, "Is an unbreakable brick.", White, Black},
      {2, 21, "\xB2\xB2\xB2", White, Black}, {6, 21, "Is a bonus brick.", White, Black},
      {2, 23, "\xDB\xDB\xDB", White, Black}, {6, 23, "Is where you currently are in the map.", White, Black},
  };
  for (const Placed& p : legend) ExpectPlaced(screen, p);
  // Column 1 is the margin and column 5 the gap between a sample (columns 2 to 4) and its text;
  // both keep the light grey ground.
  for (int row : {15, 17, 19, 21, 23})
    for (int column : {1, 5}) EXPECT_EQ(Background(screen[row - 1][column - 1].attribute), LightGrey);
}

TEST_F(FirstScreen, GridLinesOfLevelOne) {
  // Each brick is two bits, high bits first, drawn three columns wide: 54h is 01 01 01 00, three
  // normal bricks and an empty one. Twelve bricks fill columns 2 to 37.
  const std::string blank = "\xFF\xFF\xFF", normal = "\xB0\xB0\xB0", block = "\xDB\xDB\xDB";
  // Row 1 of level 1 is 54 41 15; the cursor block covers its first brick.
  EXPECT_EQ(ScreenText(screen, 2, 8, 36), block + normal + normal + blank + normal + blank + blank + normal +
                                              blank + normal + normal + normal);
  // The cursor block hides only the glyph: the hex and the bits still show the first brick as 01.
  ExpectPlaced(screen, {39, 8, ".db $54 $41 $15", White, Black});
  ExpectPlaced(screen, {55, 8, "01010100 01000001 00010101", White, Black});
  ExpectPlaced(screen, {39, 13, ".db $00 $00 $00", White, Black});
  ExpectPlaced(screen, {55, 13, "00000000 00000000 00000000", White, Black});
  // The bricks end at column 37 and the hex at 53, so columns 38 and 54 are the gaps between the
  // three parts.
  for (int row = 8; row <= 13; ++row)
    for (int column : {1, 38, 54}) {
      EXPECT_EQ(screen[row - 1][column - 1].code, ' ');
      EXPECT_EQ(Background(screen[row - 1][column - 1].attribute), LightGrey) << column << "," << row;
    }
}

TEST_F(FirstScreen, EmptyRowsStayBlankOnLightGrey) {
  for (int row : {7, 14, 16, 18, 20, 22, 24, 25})
    for (const ScreenCell& cell : screen[row - 1]) {
      // ASSERT stops at the first wrong cell instead of reporting a whole row of them.
      ASSERT_EQ(cell.code, ' ') << "row " << row;
      ASSERT_EQ(Background(cell.attribute), LightGrey) << "row " << row;
    }
}

TEST(LevelIndicator, LeavesNoStaleDigit) {
  TestBackend backend;
  StartFresh(backend);
  // ShowLevel counts levels from 0, so 24 shows as 25.
  ShowLevel(testEditor, 24);
  EXPECT_EQ(ScreenText(27, 15, 17), "Current level=25 ");
  ShowLevel(testEditor, 9);
  // Going from 10 to 9 drops a digit; without a blank written over it the old 0 would stay and
  // read as 90.
  ShowLevel(testEditor, 8);
  EXPECT_EQ(ScreenText(27, 15, 17), "Current level=9  ");
  ShowLevel(testEditor, 0);
  EXPECT_EQ(ScreenText(27, 15, 17), "Current level=1  ");
  ScreenCell cell = CellAt(27, 15);
  EXPECT_EQ(Foreground(cell.attribute), Black);
  EXPECT_EQ(Background(cell.attribute), LightGrey);
  EXPECT_EQ(Background(ConsoleAttribute(testEditor.console)), LightGrey);  // black on light grey stays in force
}

TEST(GridLines, BrickGlyphsHexAndBitsOfEachCode) {
  TestBackend backend;
  // Row 2 of level 1 after: brick 1 none, 2 normal, 3 unbreakable, 4 bonus, three times over.
  std::vector<int> keys = {'P'};
  // The letters a, s, d and f set codes 0 to 3 and M steps right, so four bricks give 00 01 10 11,
  // which is 1Bh.
  for (int repeat = 0; repeat < 3; ++repeat)
    for (int key : {'a', 'M', 's', 'M', 'd', 'M', 'f', 'M'}) keys.push_back(key);
  keys.push_back('H');  // leave the row so no cursor block hides its glyphs
  for (int key : keys) backend.QueueKeys({key});
  RunProgramWith(backend);
  std::string expected;
  for (int repeat = 0; repeat < 3; ++repeat) expected += "\xFF\xFF\xFF\xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2";
  EXPECT_EQ(ScreenText(backend.lastFrame, 2, 9, 36), expected);
  EXPECT_EQ(ScreenText(backend.lastFrame, 39, 9, 42), ".db $1B $1B $1B 00011011 00011011 00011011");
}

// The final screen as plain text shows the shade glyphs in UTF-8: level 8 of the built-in set
// (Backspace goes there) is walled with unbreakable bricks, and "f" puts a bonus brick first.
TEST(GridLines, UnbreakableAndBonusBricksOfLevelEightAsUtf8) {
  TestBackend backend;
  // The f turns the first brick from 10 to 11, so AAh becomes EAh; M then moves the cursor block
  // onto brick 2.
  backend.QueueKeys({8, 'f', 'M'});
  RunProgramWith(backend);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  PrintScreenText(out, backend.lastFrame);
  // The stream's buffer and size are only settled by a flush or close, so this must come before
  // text is read; the buffer is then the caller's to free.
  std::fclose(out);
  std::vector<std::string> rows;
  std::istringstream lines(std::string(text, size));
  std::free(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // Guards the indexing below, where rows[7] is screen row 8.
  ASSERT_GE(rows.size(), 23u);
  std::string unbreakable = "\u2592\u2592\u2592", bonus = "\u2593\u2593\u2593", normal = "\u2591\u2591\u2591",
              block = "\u2588\u2588\u2588", blank = "   ";
  std::string wall;
  for (int brick = 3; brick <= 12; ++brick) wall += unbreakable;
  EXPECT_EQ(rows[7], " " + bonus + block + wall + " .db $EA $AA $AA 11101010 10101010 10101010");
  // 95 82 56: unbreakable, three normal, unbreakable, two empty, unbreakable, three normal, unbreakable.
  EXPECT_EQ(rows[8], " " + unbreakable + normal + normal + normal + unbreakable + blank + blank + unbreakable +
                         normal + normal + normal + unbreakable + " .db $95 $82 $56 10010101 10000010 01010110");
  // rfind from position 0 tests only how the row begins, so whatever follows the text is not
  // compared.
  EXPECT_EQ(rows[18].rfind(" " + unbreakable + " Is an unbreakable brick.", 0), 0u) << rows[18];
  EXPECT_EQ(rows[20].rfind(" " + bonus + " Is a bonus brick.", 0), 0u) << rows[20];
}

}  // namespace
