#include "files/asm_writer.h"

#include "driver/program_state.h"

// Placeholder until the source writer lands.
void WriteAsmSource() {
  if (!SaveRequested) return;
}

FixedText<8> LevelNumberText(int16_t level) {
  FixedText<8> text;
  text.Append(static_cast<char>('0' + level / 10));
  text.Append(static_cast<char>('0' + level % 10));
  return text;
}
