// The level model: the level set in its packed form, the one level being edited as bit cells,
// and the built-in default levels. A model only: it draws nothing and never ends the run.
#pragma once

#include <array>
#include <cstdint>

constexpr int LevelCount = 25;
constexpr int LevelRows = 6;   // row 1 is the top row
constexpr int RowBytes = 3;    // byte 1 holds bricks 1-4, leftmost brick in bits 7-6
constexpr int RowCells = 24;   // cells 2b-1 and 2b hold the high and low bit of brick b
constexpr int RowBricks = 12;

enum BrickCode : uint8_t { NoBrick = 0, NormalBrick = 1, UnbreakableBrick = 2, BonusBrick = 3 };

using PackedRow = std::array<uint8_t, RowBytes>;
using PackedLevel = std::array<PackedRow, LevelRows>;  // top row first
using GridRow = std::array<uint8_t, RowCells>;         // each cell 0 or 1
using LevelGrid = std::array<GridRow, LevelRows>;
using LevelSet = std::array<PackedLevel, LevelCount>;  // a whole set, laid out as the level store

extern const LevelSet DefaultLevels;

// The level set being edited: all 25 levels packed, and the one in the grid unpacked.
struct LevelModel {
  LevelSet LevelStore{};     // levels 0..24, shown as 1..25
  LevelGrid EditGrid{};      // the level being edited
  int16_t CurrentLevel = 0;  // the level EditGrid holds; set only by LoadLevel
};

// 1-based access, as rows, bytes, cells and bricks are numbered everywhere else.
inline uint8_t& GridCell(LevelGrid& grid, int row, int cell) { return grid[row - 1][cell - 1]; }
inline uint8_t GridCell(const LevelGrid& grid, int row, int cell) { return grid[row - 1][cell - 1]; }
inline uint8_t& StoreByte(LevelSet& store, int level, int row, int byte) { return store[level][row - 1][byte - 1]; }
// The code of brick 1..12 of a row, from its two cells.
inline int BrickAt(const LevelGrid& grid, int row, int brick) {
  return GridCell(grid, row, 2 * brick - 1) * 2 + GridCell(grid, row, 2 * brick);
}

// Unpacks the level into EditGrid and makes it the current level.
void LoadLevel(LevelModel& model, int16_t level);
// Packs EditGrid into the store, or puts the default back when the grid holds no normal brick.
void StoreLevel(LevelModel& model, int16_t level);
// True when the grid holds no normal brick: unbreakable and bonus bricks alone leave a level
// empty, and an empty level is not kept.
bool IsGridEmpty(const LevelGrid& grid);
void RestoreDefaultLevel(LevelSet& store, int16_t level);
