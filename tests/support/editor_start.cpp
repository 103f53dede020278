#include "support/editor_start.h"

#include "console/console.h"
#include "driver/program.h"
#include "level/level.h"

void StartEditorOnBuiltInLevels(ConsoleBackend& backend) {
  StartConsoleWith(backend);
  ResetProgramState();
  for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(level);
  SetBackgroundColor(ColorLightGrey);
  ClearScreen();
  ShowFirstLevel();
}
