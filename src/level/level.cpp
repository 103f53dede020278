/*
 * Moves one level between its packed bytes and a grid with one cell per bit. Both directions use
 * the same mapping, so loading and storing an unchanged level keeps its bytes, unless it has no
 * normal brick.
 */
#include "level/level.h"

void LoadLevel(LevelModel& model, int16_t level) {
  model.CurrentLevel = level;
  for (int row = 1; row <= LevelRows; ++row)
    for (int byte = 1; byte <= RowBytes; ++byte) {
      // 0x60 in byte 2 sets cells 10 and 11: brick 5 is normal, brick 6 unbreakable.
      uint8_t value = StoreByte(model.LevelStore, level, row, byte);
      for (int i = 1; i <= 8; ++i)
        GridCell(model.EditGrid, row, 8 * (byte - 1) + i) = (value >> (8 - i)) & 1;  // bit 7 first
    }
}

void StoreLevel(LevelModel& model, int16_t level) {
  if (IsGridEmpty(model.EditGrid)) {
    // EditGrid is not refreshed: it stays empty until LoadLevel.
    RestoreDefaultLevel(model.LevelStore, level);
    return;
  }
  for (int row = 1; row <= LevelRows; ++row)
    for (int byte = 1; byte <= RowBytes; ++byte) {
      uint8_t value = 0;
      for (int i = 1; i <= 8; ++i)
        if (GridCell(model.EditGrid, row, 8 * (byte - 1) + i) == 1) value |= static_cast<uint8_t>(1 << (8 - i));
      StoreByte(model.LevelStore, level, row, byte) = value;
    }
}

bool IsGridEmpty(const LevelGrid& grid) {
  for (int row = 1; row <= LevelRows; ++row)
    for (int brick = 1; brick <= RowBricks; ++brick)
      if (BrickAt(grid, row, brick) == NormalBrick) return false;
  return true;
}

void RestoreDefaultLevel(LevelSet& store, int16_t level) { store[level] = DefaultLevels[level]; }
