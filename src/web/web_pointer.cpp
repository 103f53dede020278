#include "web/web_pointer.h"

#include <cstdlib>
#include <string_view>

#include "console/pc_keyboard.h"
#include "editor/editor.h"

namespace {

constexpr int BrickWidth = 3;
constexpr int SpaceKey = 32;
constexpr std::string_view EnterPrompt = "<Press Enter>";
// Where a grid row's bit text starts: eight digits a byte, a blank between bytes, two digits a
// brick; and where the level indicator's number is.
constexpr int BitsColumn = 55;
constexpr int LevelIndicatorRow = 15;
constexpr std::string_view LevelIndicator = "Current level=";
constexpr int LevelIndicatorColumn = 27;

uint8_t CodeAt(const ScreenGrid& screen, int column, int row) { return screen[row - 1][column - 1].code; }

// A brick's code from its two digits in the bit text, or -1 where the row holds no bit text.
int BrickFromBits(const ScreenGrid& screen, int row, int brick) {
  int column = BitsColumn + (brick - 1) / 4 * 9 + (brick - 1) % 4 * 2;
  int code = 0;
  for (int bit = 0; bit < 2; ++bit) {
    uint8_t digit = CodeAt(screen, column + bit, row);
    if (digit != '0' && digit != '1') return -1;
    code = code * 2 + (digit - '0');
  }
  return code;
}

// A brick's code from its three cells, 4 for the block, or -1 where they show no brick.
int BrickFromGlyphs(const ScreenGrid& screen, int row, int brick) {
  int column = FirstColumn + (brick - 1) * BrickWidth;
  uint8_t glyph = CodeAt(screen, column, row);
  for (int i = 1; i < BrickWidth; ++i)
    if (CodeAt(screen, column + i, row) != glyph) return -1;
  switch (glyph) {
    case GlyphBlank: return NoBrick;
    case GlyphLightShade: return NormalBrick;
    case GlyphMediumShade: return UnbreakableBrick;
    case GlyphDarkShade: return BonusBrick;
    case GlyphFullBlock: return 4;
    default: return -1;
  }
}

int LevelOnScreen(const ScreenGrid& screen) {
  for (size_t i = 0; i < LevelIndicator.size(); ++i)
    if (CodeAt(screen, LevelIndicatorColumn + static_cast<int>(i), LevelIndicatorRow) !=
        static_cast<uint8_t>(LevelIndicator[i]))
      return 0;
  int level = 0;
  for (int column = LevelIndicatorColumn + static_cast<int>(LevelIndicator.size()); column <= ScreenColumns; ++column) {
    uint8_t digit = CodeAt(screen, column, LevelIndicatorRow);
    if (digit < '0' || digit > '9') break;
    level = level * 10 + (digit - '0');
  }
  return level;
}

void Append(PointerCodes& out, int code) {
  if (out.count < static_cast<int>(out.codes.size())) out.codes[out.count++] = code;
}

// A cursor key as the PC keyboard gives it: 0, then its scan code.
void AppendCursorKey(PointerCodes& out, int scan) {
  Append(out, 0);
  Append(out, scan);
}

void AppendSteps(PointerCodes& out, int count, int scan) {
  for (int i = 0; i < count; ++i) AppendCursorKey(out, scan);
}

// Inside the grid the short way never wraps: the block only ever moves towards the brick.
void AppendMoves(PointerCodes& out, BrickSpot from, BrickSpot to) {
  int across = (to.x - from.x) / BrickWidth;
  int down = to.y - from.y;
  AppendSteps(out, std::abs(across), across < 0 ? ScanLeft : ScanRight);
  AppendSteps(out, std::abs(down), down < 0 ? ScanUp : ScanDown);
}

}  // namespace

bool BrickAtCell(int column, int row, BrickSpot& brick) {
  if (row < TopRow || row > BottomRow || column < FirstColumn || column > LastColumn + BrickWidth - 1)
    return false;
  brick = {FirstColumn + (column - FirstColumn) / BrickWidth * BrickWidth, row};
  return true;
}

PointerCodes TapCodes(BrickSpot cursor, BrickSpot brick) {
  PointerCodes out;
  if (brick == cursor)
    Append(out, SpaceKey);
  else
    AppendMoves(out, cursor, brick);
  return out;
}

PointerCodes StrokeStartCodes(BrickSpot cursor, BrickSpot first, int penKey) {
  PointerCodes out;
  AppendMoves(out, cursor, first);
  Append(out, penKey);
  return out;
}

// One brick step at a time, across or down, whichever keeps closer to the straight line (the
// middle of the step compared in whole numbers), so a slanted stroke sets every brick it crosses.
PointerCodes StrokeCodes(BrickSpot last, BrickSpot next, int penKey) {
  PointerCodes out;
  int across = std::abs(next.x - last.x) / BrickWidth, down = std::abs(next.y - last.y);
  int acrossScan = next.x < last.x ? ScanLeft : ScanRight, downScan = next.y < last.y ? ScanUp : ScanDown;
  for (int stepsAcross = 0, stepsDown = 0; stepsAcross < across || stepsDown < down;) {
    if ((1 + 2 * stepsAcross) * down < (1 + 2 * stepsDown) * across) {
      AppendCursorKey(out, acrossScan);
      ++stepsAcross;
    } else {
      AppendCursorKey(out, downScan);
      ++stepsDown;
    }
    Append(out, penKey);
  }
  return out;
}

bool ScreenWaitsForEnter(const ScreenGrid& screen) {
  const ScreenRow& last = screen[ScreenRows - 1];
  std::string_view expected = EnterPrompt;
  for (int start = 0; start + static_cast<int>(expected.size()) <= ScreenColumns; ++start) {
    size_t matched = 0;
    while (matched < expected.size() && last[start + matched].code == static_cast<uint8_t>(expected[matched]))
      ++matched;
    if (matched == expected.size()) return true;
  }
  return false;
}

bool ReadGridOnScreen(const ScreenGrid& screen, GridOnScreen& grid) {
  GridOnScreen read;
  read.level = LevelOnScreen(screen);
  if (read.level < 1 || read.level > LevelCount) return false;
  for (int row = 1; row <= LevelRows; ++row) {
    for (int brick = 1; brick <= RowBricks; ++brick) {
      int shown = BrickFromGlyphs(screen, TopRow + row - 1, brick);
      int bits = BrickFromBits(screen, TopRow + row - 1, brick);
      if (shown < 0 || bits < 0 || (shown == 4 && read.blockRow != 0)) return false;
      if (shown == 4) {
        read.blockRow = row;
        read.blockBrick = brick;
      }
      read.bricks[row - 1][brick - 1] = static_cast<uint8_t>(shown == 4 ? bits : shown);
    }
  }
  if (read.blockRow == 0) return false;
  grid = read;
  return true;
}
