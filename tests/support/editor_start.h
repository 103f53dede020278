// The editor as a run without a level file shows it before its first key.
#pragma once

#include "console/console_backend.h"

// Starts the console on `backend` with everything reset, fills the store with the built-in levels
// and draws the editor screen on level 1.
void StartEditorOnBuiltInLevels(ConsoleBackend& backend);
