// The page's pointer: clicks, taps and strokes over the screen, turned into the key codes a
// keyboard user would type for the same edit, so the editor sees nothing but keys.
#pragma once

#include <array>

#include "console/console.h"
#include "level/level.h"

// A brick as the cursor block stands on it: the screen column of its first cell (2, 5, ..., 35)
// and its screen row (8..13).
struct BrickSpot {
  int x = 0;
  int y = 0;
  friend bool operator==(BrickSpot, BrickSpot) = default;
};

// The key codes of one pointer event: the longest is a stroke across the whole grid, one cursor
// key (two codes) and a brick letter for each brick it passes.
struct PointerCodes {
  int count = 0;
  std::array<int, 64> codes{};
};

// The brick that screen cell (column, row), 1-based, belongs to; false off the bricks (the gaps,
// the texts, the rows around the grid).
bool BrickAtCell(int column, int row, BrickSpot& brick);

// A click or tap on `brick`: Space on the brick under the block, else the cursor keys that take
// the block there the short way inside the grid, never round an edge.
PointerCodes TapCodes(BrickSpot cursor, BrickSpot brick);

// A stroke's first brick: the block goes there, then `penKey` (a brick letter) sets it.
PointerCodes StrokeStartCodes(BrickSpot cursor, BrickSpot first, int penKey);

// A stroke going on from `last`, the brick it set last (the block stands on it), to `next`: the
// block steps one brick at a time along the line between them, and `penKey` sets each brick it
// passes, `next` included.
PointerCodes StrokeCodes(BrickSpot last, BrickSpot next, int penKey);

// The help screen waits for Enter; a tap on the screen is that Enter.
bool ScreenWaitsForEnter(const ScreenGrid& screen);

// The level's grid as one frame shows it, for the page's pad: each brick as the screen draws it,
// the one under the block as its row's bit text gives it, and where the block is.
struct GridOnScreen {
  int level = 0;  // as "Current level=" names it, 1..25
  std::array<std::array<uint8_t, RowBricks>, LevelRows> bricks{};  // BrickCode values, top row first
  int blockRow = 0;    // 1..6
  int blockBrick = 0;  // 1..12
};

// False when the frame shows no grid (the help, the farewell, a message), and then `grid` is as
// it was.
bool ReadGridOnScreen(const ScreenGrid& screen, GridOnScreen& grid);
