/*
 * Resets the one shared editor state and, when asked, takes it on to the first drawn screen.
 */
#include "support/editor_start.h"

#include "console/console.h"
#include "driver/program.h"
#include "io/io_error.h"
#include "level/level.h"

EditorState testEditor;

void StartFresh(ConsoleBackend& backend) {
  testEditor = EditorState{};
  StartConsoleWith(testEditor.console, backend, ProgramName);
  ClearIoError();
}

void StartEditorOnBuiltInLevels(ConsoleBackend& backend) {
  // This comes first because it replaces the whole state, levels already stored included.
  StartFresh(backend);
  for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(testEditor.levels.LevelStore, level);
  SetBackgroundColor(testEditor.console, ColorLightGrey);
  ClearScreen(testEditor.console);
  ShowFirstLevel(testEditor);
}
