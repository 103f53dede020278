// The level model: the level set in its packed form, the one level being edited as bit cells,
// and the built-in default levels.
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
using LevelSet = std::array<PackedLevel, LevelCount>;  // a whole set, laid out as the level store

extern std::array<PackedLevel, LevelCount> LevelStore;  // levels 0..24, shown as 1..25
extern std::array<GridRow, LevelRows> EditGrid;         // the level being edited
extern int16_t CurrentLevel;                            // set only by LoadLevel
extern const std::array<PackedLevel, LevelCount> DefaultLevels;

// 1-based access, as rows, bytes and cells are numbered everywhere else.
inline uint8_t& GridCell(int row, int cell) { return EditGrid[row - 1][cell - 1]; }
inline uint8_t& StoreByte(int level, int row, int byte) { return LevelStore[level][row - 1][byte - 1]; }

// "Current level=" and CurrentLevel + 1 at (27, 15) in the colours in force.
void WriteLevelIndicator();
// Unpacks the level into EditGrid, sets CurrentLevel and draws the level indicator.
void LoadLevel(int16_t level);
// Packs EditGrid into the store, or puts the default back when the grid holds no normal brick.
void StoreLevel(int16_t level);
bool IsGridEmpty();
void RestoreDefaultLevel(int16_t level);

// All of the level model back to zero, as at program start.
void ResetLevelModel();
