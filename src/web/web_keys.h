// The page's keyboard: key events as the browser reports them, turned into the key codes of a PC
// keyboard that the terminal's key decoder also delivers: a character code, or 0 and a scan code.
#pragma once

#include <array>
#include <string_view>

#include "console/pc_keyboard.h"

// One keydown or keyup: `key` is what the key makes ("a", "A", "Enter", "ArrowUp", "Alt"), `code`
// the key's place on the keyboard whatever the layout ("KeyA", "Digit1", "Numpad1").
struct BrowserKey {
  std::string_view key;
  std::string_view code;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// What one event gives: up to three codes (an Alt number that the event ends, then the key's own
// one or two), KeyBreak among them for the break key. `used` says whether the page takes the key,
// whose default action the browser must then leave out.
struct MappedKey {
  bool used = false;
  int count = 0;
  std::array<int, 3> codes{};
};

// Digits typed with Alt held, as the PC keyboard counts them: one level number, delivered when
// Alt is let go.
struct WebKeyState {
  AltNumber altNumber;
};

MappedKey MapKeyDown(WebKeyState& state, const BrowserKey& event);
MappedKey MapKeyUp(WebKeyState& state, const BrowserKey& event);
// The page lost the keyboard while Alt was held: no release will come, and the digits count for
// nothing.
void ForgetAltNumber(WebKeyState& state);
