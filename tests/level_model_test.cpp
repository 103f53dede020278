// The level model: packing and unpacking, the empty-level rule, and the row text forms.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/test_backend.h"
#include "level/level.h"
#include "level/text_forms.h"
#include "test_support.h"

namespace {

class LevelModel : public ::testing::Test {
 protected:
  void SetUp() override { StartFresh(backend); }

  // Sets a grid row from a 24-character bit string.
  static void SetGridRow(int row, std::string_view bits) {
    for (int cell = 1; cell <= RowCells; ++cell) GridCell(row, cell) = bits[cell - 1] == '1' ? 1 : 0;
  }

  TestBackend backend;
};

TEST(TextForms, ByteToHexAndBack) {
  struct Case {
    int16_t value;
    const char* hex;
  };
  for (const Case& c : {Case{0, "00"}, Case{9, "09"}, Case{10, "0A"}, Case{15, "0F"}, Case{16, "10"},
                        Case{171, "AB"}, Case{255, "FF"}, Case{256, "100"}, Case{4097, "1001"}}) {
    EXPECT_EQ(ByteToHex(c.value).View(), c.hex) << c.value;
    EXPECT_EQ(HexToInt(c.hex, 16), c.value) << c.hex;
  }
  for (int16_t v = 0; v <= 255; ++v) {
    HexText hex = ByteToHex(v);
    ASSERT_EQ(hex.length, 2u) << v;
    ASSERT_EQ(HexToInt(hex.View(), 16), v);
  }
}

TEST(TextForms, HexToIntTakesAnyCharacter) {
  EXPECT_EQ(HexToInt("", 16), 0);
  EXPECT_EQ(HexToInt("7", 16), 7);
  EXPECT_EQ(HexToInt("a", 16), 42);  // a lower-case letter counts as code - 55
  EXPECT_EQ(ReverseText("").View(), "");
  EXPECT_EQ(ReverseText("AB1").View(), "1BA");
}

TEST(TextForms, NibblesRoundTrip) {
  for (int value = 0; value < 16; ++value) {
    std::string bits;
    for (int bit = 3; bit >= 0; --bit) bits += ((value >> bit) & 1) ? '1' : '0';
    char digit = NibbleToHexDigit(bits);
    EXPECT_EQ(digit, HexDigits[value]);
    EXPECT_EQ(HexDigitToNibble(digit), bits);
  }
}

TEST_F(LevelModel, RowToHexTextFillsAllSixBitTexts) {
  struct Case {
    const char* bits;
    const char* hex[3];
    const char* high[3];
    const char* low[3];
  };
  const Case cases[] = {
      {"000000000000000000000000", {"00", "00", "00"}, {"0000", "0000", "0000"}, {"0000", "0000", "0000"}},
      {"111111110000000000000000", {"FF", "00", "00"}, {"1111", "0000", "0000"}, {"1111", "0000", "0000"}},
      {"010101000100000100010101", {"54", "41", "15"}, {"0101", "0100", "0001"}, {"0100", "0001", "0101"}},
  };
  for (const Case& c : cases) {
    SetGridRow(2, c.bits);
    for (int call = 0; call < 2; ++call) {  // a second call must not grow the texts
      RowToHexText(2);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(RowHexTexts[j].View(), c.hex[j]) << c.bits;
        EXPECT_EQ(HighNibbleTexts[j].View(), c.high[j]) << c.bits;
        EXPECT_EQ(LowNibbleTexts[j].View(), c.low[j]) << c.bits;
      }
    }
  }
}

TEST_F(LevelModel, LoadLevelUnpacksBitsLeftmostBrickHighest) {
  RestoreDefaultLevel(0);
  LevelStore[0][5] = {0xFF, 0x00, 0x1B};
  LoadLevel(0);
  EXPECT_EQ(CurrentLevel, 0);
  EXPECT_EQ(GridRowBits(1), "010101000100000100010101");  // 54 41 15
  EXPECT_EQ(GridRowBits(6), "111111110000000000011011");
}

TEST_F(LevelModel, LoadThenStoreKeepsEveryDefaultLevel) {
  for (int16_t level = 0; level < LevelCount; ++level) {
    RestoreDefaultLevel(level);
    LoadLevel(level);
    StoreLevel(level);
    EXPECT_EQ(LevelStore[level], DefaultLevels[level]) << "level " << level + 1;
  }
}

// Loading and storing work on the bits; the row texts the screen and the source show must agree.
TEST_F(LevelModel, LoadAndStoreAgreeWithTheRowTextsForEveryByte) {
  for (int v = 0; v <= 255; ++v) {
    PackedLevel level{};
    for (int row = 0; row < LevelRows - 1; ++row)
      level[row] = {uint8_t(v), uint8_t((v + 85 * (row + 1)) & 0xFF), uint8_t(255 - v)};
    level[LevelRows - 1] = {0x55, 0x55, 0x55};  // normal bricks: the level is never empty
    LevelStore[4] = level;
    LoadLevel(4);
    for (int row = 1; row <= LevelRows; ++row) {
      RowToHexText(row);
      for (int byte = 1; byte <= RowBytes; ++byte)
        ASSERT_EQ(RowHexTexts[byte - 1].View(), ByteToHex(level[row - 1][byte - 1]).View()) << v << " " << row;
    }
    LevelStore[4] = {};
    StoreLevel(4);
    ASSERT_EQ(LevelStore[4], level) << v;
  }
}

TEST_F(LevelModel, StoreLevelPacksEditsOfEveryRow) {
  RestoreDefaultLevel(3);
  LoadLevel(3);
  SetGridRow(6, "010000000000000000000011");  // a normal brick first, a bonus brick last
  SetGridRow(1, "100000000000000000000000");
  StoreLevel(3);
  EXPECT_EQ(LevelStore[3][5], (PackedRow{0x40, 0x00, 0x03}));
  EXPECT_EQ(LevelStore[3][0], (PackedRow{0x80, 0x00, 0x00}));
  EXPECT_EQ(LevelStore[3][1], DefaultLevels[3][1]);
}

TEST_F(LevelModel, LevelWithoutNormalBrickIsRestoredOnStore) {
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xAA}, uint8_t{0xFF}}) {
    for (PackedRow& row : LevelStore[7]) row = {fill, fill, fill};
    LoadLevel(7);
    auto grid = EditGrid;
    ASSERT_TRUE(IsGridEmpty()) << int(fill);
    StoreLevel(7);
    EXPECT_EQ(LevelStore[7], DefaultLevels[7]) << int(fill);
    EXPECT_EQ(EditGrid, grid);  // the grid keeps what the user left
    EXPECT_EQ(CurrentLevel, 7);
  }
}

TEST_F(LevelModel, ANormalBrickAnywhereMakesTheGridNonEmpty) {
  for (int row = 1; row <= LevelRows; ++row)
    for (int brick = 1; brick <= RowBricks; ++brick) {
      EditGrid = {};
      GridCell(row, 2 * brick) = 1;
      EXPECT_FALSE(IsGridEmpty()) << row << "," << brick;
      GridCell(row, 2 * brick - 1) = 1;  // now a bonus brick
      EXPECT_TRUE(IsGridEmpty()) << row << "," << brick;
    }
}

TEST_F(LevelModel, RestoreDefaultLevelLeavesGridAndCurrentLevel) {
  RestoreDefaultLevel(0);
  LoadLevel(0);
  auto grid = EditGrid;
  RestoreDefaultLevel(12);
  EXPECT_EQ(LevelStore[12], DefaultLevels[12]);
  EXPECT_EQ(EditGrid, grid);
  EXPECT_EQ(CurrentLevel, 0);
}

TEST_F(LevelModel, LevelIndicatorLeavesNoStaleDigit) {
  LoadLevel(24);
  EXPECT_EQ(ScreenText(27, 15, 17), "Current level=25 ");
  LoadLevel(9);
  LoadLevel(8);
  EXPECT_EQ(ScreenText(27, 15, 17), "Current level=9  ");
  LoadLevel(0);
  EXPECT_EQ(ScreenText(27, 15, 17), "Current level=1  ");
  ScreenCell cell = CellAt(27, 15);
  EXPECT_EQ(Foreground(cell.attribute), 0);
  EXPECT_EQ(Background(cell.attribute), 7);
  EXPECT_EQ(Background(ConsoleAttribute()), 7);  // black on light grey stays in force
}

TEST(DefaultLevels, NoneIsEmptyAndNoneHoldsABonusBrick) {
  for (const PackedLevel& level : DefaultLevels) {
    bool normal = false;
    for (const PackedRow& row : level)
      for (uint8_t byte : row)
        for (int shift = 0; shift < 8; shift += 2) {
          int code = (byte >> shift) & 3;
          normal |= code == NormalBrick;
          EXPECT_NE(code, BonusBrick);
        }
    EXPECT_TRUE(normal);
  }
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
  while (std::getline(table, line))
    if (line.rfind("valid_default.85s\t", 0) == 0) hex = line.substr(line.rfind('\t') + 1);
  ASSERT_EQ(hex.size(), 900u);
  std::ostringstream ours;
  for (const PackedLevel& level : DefaultLevels)
    for (const PackedRow& row : level)
      for (uint8_t byte : row) ours << ByteToHex(byte).View();
  EXPECT_EQ(ours.str(), hex);
}

}  // namespace
