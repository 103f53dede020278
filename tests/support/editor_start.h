// The editor as a run without a level file shows it before its first key.
#pragma once

#include "console/console_backend.h"
#include "editor/editor.h"

// The state of the run that a test or benchmark starts; made fresh by each start.
extern EditorState testEditor;

// Starts the console on `backend` with a fresh editor state and no recorded error.
void StartFresh(ConsoleBackend& backend);
// The same, then fills the store with the built-in levels and draws the editor screen on level 1.
void StartEditorOnBuiltInLevels(ConsoleBackend& backend);
