#include "web/web_pointer.h"

#include <cstdlib>
#include <string_view>

#include "console/pc_keyboard.h"
#include "editor/editor.h"

namespace {

constexpr int BrickWidth = 3;
constexpr int SpaceKey = 32;
constexpr std::string_view EnterPrompt = "<Press Enter>";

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
