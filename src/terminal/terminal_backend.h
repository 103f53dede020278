// The terminal backend: the 80 x 25 screen in a real terminal, keys as a PC keyboard gives them.
#pragma once

#include <string_view>

#include "console/console_backend.h"

// Null when the terminal cannot place the cursor (TERM=dumb); `refusal` then says why and what
// to do, in one line.
ConsoleBackend* TerminalBackend(std::string_view& refusal);
