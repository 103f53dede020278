// Writes the level set as the assembler source QXLEVELS.ASM in the current directory.
#pragma once

#include <cstdint>

#include "level/fixed_text.h"

// Set only by quit-and-save in the editor; the program driver owns it and decides the exit status
// by it. Declared here, where the writer reads it, so that nothing in this folder reaches up.
extern bool SaveRequested;

// Does nothing unless SaveRequested is set.
void WriteAsmSource();
// "00".."24"
FixedText<8> LevelNumberText(int16_t level);
