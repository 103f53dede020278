// The level model: packing and unpacking, the empty-level rule, and the row text forms.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "level/level.h"
#include "level/text_forms.h"

namespace {

// Rows and cells of the grid count from 1, while the store's levels, rows and bytes count from 0.
// The two helpers translate between a grid row and a text whose first character is cell 1.
// GoogleTest builds a new fixture for each test, so no grid or store carries over.
class LevelModelTest : public ::testing::Test {
 protected:
  // Sets a grid row from a 24-character bit string.
  void SetGridRow(int row, std::string_view bits) {
    // The text must hold at least RowCells characters, as the index is not checked; a character
    // other than '1' clears the cell.
    for (int cell = 1; cell <= RowCells; ++cell) GridCell(model.EditGrid, row, cell) = bits[cell - 1] == '1' ? 1 : 0;
  }
  std::string GridRowBits(int row) const {
    std::string bits;
    for (int cell = 1; cell <= RowCells; ++cell) bits += GridCell(model.EditGrid, row, cell) ? '1' : '0';
    return bits;
  }

  LevelModel model;
};

TEST(TextForms, ByteToHexAndBack) {
  struct Case {
    int16_t value;
    const char* hex;
  };
  for (const Case& c : {Case{0, "00"}, Case{9, "09"}, Case{10, "0A"}, Case{15, "0F"}, Case{16, "10"},
                        Case{171, "AB"}, Case{255, "FF"}}) {
    EXPECT_EQ(ByteToHex(c.value).View(), c.hex) << c.value;
  }
  for (int16_t v = 0; v <= 255; ++v) {
    HexText hex = ByteToHex(v);
    // Checked apart from the value, because stoi would also take "9" for 9 and hide a lost leading
    // zero.
    ASSERT_EQ(hex.length, 2u) << v;
    ASSERT_EQ(std::stoi(std::string(hex.View()), nullptr, 16), v);
  }
}

TEST(TextForms, NibbleToHexDigit) {
  for (int value = 0; value < 16; ++value) {
    std::string bits;
    // Builds the text from the highest bit down, so 10 becomes "1010".
    for (int bit = 3; bit >= 0; --bit) bits += ((value >> bit) & 1) ? '1' : '0';
    EXPECT_EQ(NibbleToHexDigit(bits), HexDigits[value]) << bits;
  }
}

TEST_F(LevelModelTest, RowToHexTextFillsAllSixBitTexts) {
  struct Case {
    const char* bits;
    const char* hex[3];
    const char* high[3];
    const char* low[3];
  };
  // Eight cells make a byte, the first cell its highest bit. In the last case 01010100 gives 54,
  // with 0101 as the high nibble text and 0100 as the low one.
  const Case cases[] = {
      {"000000000000000000000000", {"00", "00", "00"}, {"0000", "0000", "0000"}, {"0000", "0000", "0000"}},
      {"111111110000000000000000", {"FF", "00", "00"}, {"1111", "0000", "0000"}, {"1111", "0000", "0000"}},
      {"010101000100000100010101", {"54", "41", "15"}, {"0101", "0100", "0001"}, {"0100", "0001", "0101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    SetGridRow(2, c.bits);
    RowTexts texts = RowToHexText(model.EditGrid, 2);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(texts.RowHexTexts[j].View(), c.hex[j]);
      EXPECT_EQ(texts.HighNibbleTexts[j].View(), c.high[j]);
      EXPECT_EQ(texts.LowNibbleTexts[j].View(), c.low[j]);
    }
  }
}

TEST_F(LevelModelTest, LoadLevelUnpacksBitsLeftmostBrickHighest) {
  RestoreDefaultLevel(model.LevelStore, 0);
  // Store row 5 is grid row 6. 0x1B is 00 01 10 11, the four brick codes in rising order, so
  // swapped bits or reversed bricks would change the expected text.
  model.LevelStore[0][5] = {0xFF, 0x00, 0x1B};
  LoadLevel(model, 0);
  EXPECT_EQ(model.CurrentLevel, 0);
  EXPECT_EQ(GridRowBits(1), "010101000100000100010101");  // 54 41 15
  EXPECT_EQ(GridRowBits(6), "111111110000000000011011");
}

TEST_F(LevelModelTest, LoadThenStoreKeepsEveryDefaultLevel) {
  for (int16_t level = 0; level < LevelCount; ++level) {
    // StoreLevel replaces a level without a normal brick by its default; the default levels all
    // have one, so here the packed grid is what gets stored.
    RestoreDefaultLevel(model.LevelStore, level);
    LoadLevel(model, level);
    StoreLevel(model, level);
    EXPECT_EQ(model.LevelStore[level], DefaultLevels[level]) << "level " << level + 1;
  }
}

// Loading and storing work on the bits; the row texts the screen and the source show must agree.
TEST_F(LevelModelTest, LoadAndStoreAgreeWithTheRowTextsForEveryByte) {
  for (int v = 0; v <= 255; ++v) {
    PackedLevel level{};
    // The last row is left out because it is set by hand below. The middle byte shifts by 85 per
    // row, so rows differ: for v = 200 and row = 1 it is 370 & 0xFF = 114. The third byte is the
    // complement of the first.
    for (int row = 0; row < LevelRows - 1; ++row)
      level[row] = {uint8_t(v), uint8_t((v + 85 * (row + 1)) & 0xFF), uint8_t(255 - v)};
    level[LevelRows - 1] = {0x55, 0x55, 0x55};  // normal bricks: the level is never empty
    model.LevelStore[4] = level;
    LoadLevel(model, 4);
    for (int row = 1; row <= LevelRows; ++row) {
      RowTexts texts = RowToHexText(model.EditGrid, row);
      for (int byte = 1; byte <= RowBytes; ++byte)
        ASSERT_EQ(texts.RowHexTexts[byte - 1].View(), ByteToHex(level[row - 1][byte - 1]).View()) << v << " " << row;
    }
    // Wipes the level first, so the bytes compared below can only have been packed from the grid.
    model.LevelStore[4] = {};
    StoreLevel(model, 4);
    ASSERT_EQ(model.LevelStore[4], level) << v;
  }
}

TEST_F(LevelModelTest, StoreLevelPacksEditsOfEveryRow) {
  RestoreDefaultLevel(model.LevelStore, 3);
  LoadLevel(model, 3);
  // The first eight cells, 01000000, pack to 0x40 and the last eight, 00000011, to 0x03. The
  // normal brick also keeps the level from counting as empty, which would bring back the default
  // in place of the edits.
  SetGridRow(6, "010000000000000000000011");  // a normal brick first, a bonus brick last
  SetGridRow(1, "100000000000000000000000");
  StoreLevel(model, 3);
  EXPECT_EQ(model.LevelStore[3][5], (PackedRow{0x40, 0x00, 0x03}));
  EXPECT_EQ(model.LevelStore[3][0], (PackedRow{0x80, 0x00, 0x00}));
  EXPECT_EQ(model.LevelStore[3][1], DefaultLevels[3][1]);
}

TEST_F(LevelModelTest, LevelWithoutNormalBrickIsRestoredOnStore) {
  // Filled with the codes 00, 10 and 11 in turn. None of them is the normal brick 01, so a level
  // full of bricks can still count as empty.
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xAA}, uint8_t{0xFF}}) {
    for (PackedRow& row : model.LevelStore[7]) row = {fill, fill, fill};
    LoadLevel(model, 7);
    // Copied before the store, because StoreLevel restores the default in LevelStore alone and
    // must not reload the grid.
    auto grid = model.EditGrid;
    ASSERT_TRUE(IsGridEmpty(model.EditGrid)) << int(fill);
    StoreLevel(model, 7);
    EXPECT_EQ(model.LevelStore[7], DefaultLevels[7]) << int(fill);
    EXPECT_EQ(model.EditGrid, grid);  // the grid keeps what the user left
    EXPECT_EQ(model.CurrentLevel, 7);
  }
}

TEST_F(LevelModelTest, ANormalBrickAnywhereMakesTheGridNonEmpty) {
  for (int row = 1; row <= LevelRows; ++row)
    for (int brick = 1; brick <= RowBricks; ++brick) {
      model.EditGrid = {};
      // A brick is two cells, the high bit at 2 * brick - 1 and the low bit at 2 * brick; brick 3
      // has cells 5 and 6. The low bit alone makes code 01, a normal brick.
      GridCell(model.EditGrid, row, 2 * brick) = 1;
      EXPECT_FALSE(IsGridEmpty(model.EditGrid)) << row << "," << brick;
      // With the high bit added the code is 11, and the grid's one normal brick is gone, so it
      // counts as empty again.
      GridCell(model.EditGrid, row, 2 * brick - 1) = 1;  // now a bonus brick
      EXPECT_TRUE(IsGridEmpty(model.EditGrid)) << row << "," << brick;
    }
}

TEST_F(LevelModelTest, RestoreDefaultLevelLeavesGridAndCurrentLevel) {
  RestoreDefaultLevel(model.LevelStore, 0);
  LoadLevel(model, 0);
  auto grid = model.EditGrid;
  // Restores a level other than the loaded one, so a grid reload or a changed CurrentLevel would
  // be noticed.
  RestoreDefaultLevel(model.LevelStore, 12);
  EXPECT_EQ(model.LevelStore[12], DefaultLevels[12]);
  EXPECT_EQ(model.EditGrid, grid);
  EXPECT_EQ(model.CurrentLevel, 0);
}

TEST(DefaultLevels, NoneIsEmptyAndNoneHoldsABonusBrick) {
  for (const PackedLevel& level : DefaultLevels) {
    bool normal = false;
    for (const PackedRow& row : level)
      for (uint8_t byte : row)
        for (int shift = 0; shift < 8; shift += 2) {
          // Takes two bits at a time from the low end, which is the rightmost brick: 0x54 gives 0,
          // 1, 1, 1.
          int code = (byte >> shift) & 3;
          // Gathers over the whole level, as one normal brick in some row is enough.
          normal |= code == NormalBrick;
          EXPECT_NE(code, BonusBrick);
        }
    EXPECT_TRUE(normal);
  }
  // Pins the first row of the first level and the last row of the last, so a shifted table is
  // noticed at either end.
  EXPECT_EQ(DefaultLevels[0][0], (PackedRow{0x54, 0x41, 0x15}));
  EXPECT_EQ(DefaultLevels[24][5], (PackedRow{0x6A, 0xAA, 0xA9}));
}

}  // namespace

namespace {

// The fixtures' table lists the built-in set as a third-party tool wrote it.
TEST(DefaultLevels, MatchTheLevelsOfTheDefaultFixture) {
  std::ifstream table(QX_FIXTURES_DIR "/levels.tsv");
  ASSERT_TRUE(table) << QX_FIXTURES_DIR;
  std::string line, hex;
  // Matches at the start of the line, with the tab in the pattern so that a longer file name does
  // not match. The levels are the text after the last tab.
  while (std::getline(table, line))
    if (line.rfind("valid_default.85s\t", 0) == 0) hex = line.substr(line.rfind('\t') + 1);
  // 25 levels of 6 rows of 3 bytes, two digits each, make 900. If the table has no such line, hex
  // is still empty and the test stops here.
  ASSERT_EQ(hex.size(), 900u);
  std::ostringstream ours;
  // Joins the bytes in store order, level by level and row by row, in the upper-case digits of
  // ByteToHex; the table's text must use the same order and case.
  for (const PackedLevel& level : DefaultLevels)
    for (const PackedRow& row : level)
      for (uint8_t byte : row) ours << ByteToHex(byte).View();
  EXPECT_EQ(ours.str(), hex);
}

}  // namespace
