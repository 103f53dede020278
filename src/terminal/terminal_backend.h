// The terminal backend: the 80 x 25 screen in a real terminal, keys as a PC keyboard gives them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/console_backend.h"

// Why a terminal cannot be used, and what to do: one line.
struct TerminalRefusal {
  std::array<char, 384> text{};
  size_t length = 0;
  std::string_view View() const { return {text.data(), length}; }
};

// The backend for the terminal of standard input and output, which it takes charge of; its
// reports to standard error begin with `programName`, which must stay as it is meanwhile. Null
// when the terminal cannot place the cursor (TERM=dumb); `refusal` then says why.
ConsoleBackend* TerminalBackend(std::string_view programName, TerminalRefusal& refusal);
