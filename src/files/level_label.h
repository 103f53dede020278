// The label of each level block in the assembler source, shared by its writer and its reader.
#pragma once

#include <cstdint>

#include "level/fixed_text.h"

// "00".."24"
inline FixedText<8> LevelNumberText(int16_t level) {
  FixedText<8> text;
  text.Append(static_cast<char>('0' + level / 10));
  text.Append(static_cast<char>('0' + level % 10));
  return text;
}

// "Level00".."Level24"; the source puts a colon after it.
inline FixedText<16> LevelLabel(int16_t level) {
  FixedText<16> label;
  label.Append("Level");
  label.Append(LevelNumberText(level).View());
  return label;
}
