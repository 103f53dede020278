// Writes the level set as the assembler source QXLEVELS.ASM in the current directory.
#pragma once

#include <cstdint>

#include "level/fixed_text.h"

// Does nothing unless SaveRequested is set.
void WriteAsmSource();
// "00".."24"
FixedText<8> LevelNumberText(int16_t level);
