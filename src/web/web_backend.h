// The page's console backend: each frame drawn into the page's screen element, keys from the
// browser's keyboard events, and the end of a run handed to the page.
#pragma once

#include "console/console_backend.h"

ConsoleBackend& WebBackend();
