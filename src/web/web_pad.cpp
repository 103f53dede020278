// The pad: the level's grid once more on the page, in bricks big enough for a finger. After every
// frame the page reads the grid back from that frame here, so the pad shows what the screen shows
// and keeps no level of its own; its taps and strokes go through WebBrickAt, WebPointerTap and
// WebPointerStroke as the screen's do.
#include <emscripten.h>

#include "console/console.h"
#include "web/web_pointer.h"

namespace {

GridOnScreen padGrid;  // the last frame's grid, for the page's C entry points

}  // namespace

extern "C" {

// Reads the grid from the frame just shown: its level number, or 0 when it shows no grid.
EMSCRIPTEN_KEEPALIVE int WebPadRead() { return ReadGridOnScreen(ConsoleScreen(), padGrid) ? padGrid.level : 0; }

// Brick 1..12 of grid row 1..6 as WebPadRead found it: its code 0..3, plus 4 under the block.
EMSCRIPTEN_KEEPALIVE int WebPadBrick(int row, int brick) {
  if (row < 1 || row > LevelRows || brick < 1 || brick > RowBricks) return 0;
  bool block = row == padGrid.blockRow && brick == padGrid.blockBrick;
  return padGrid.bricks[row - 1][brick - 1] + (block ? 4 : 0);
}

}  // extern "C"
