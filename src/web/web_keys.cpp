// Browser key events to PC key codes. Modifiers and the keys without a character follow the same
// table as the terminal's decoder, so a key does the same in both; the one difference is Alt and
// digits, whose number waits for the release of Alt as on the PC, since a browser reports it.
#include "web/web_keys.h"

#include "console/console_backend.h"
#include "console/pc_keyboard.h"

namespace {

struct NamedKey {
  std::string_view name;
  int scan;
};
constexpr std::array<NamedKey, 10> EditingKeys = {{
    {"ArrowUp", ScanUp}, {"ArrowDown", ScanDown}, {"ArrowLeft", ScanLeft}, {"ArrowRight", ScanRight},
    {"Home", ScanHome}, {"End", ScanEnd}, {"PageUp", ScanPageUp}, {"PageDown", ScanPageDown},
    {"Insert", ScanInsert}, {"Delete", ScanDelete},
}};
// The keypad's keys besides the digits, by their place: with Alt each has a code of its own.
constexpr std::array<NamedKey, 5> KeypadAltKeys = {{
    {"NumpadEnter", ScanAltKeypadEnter}, {"NumpadMultiply", ScanAltKeypadStar},
    {"NumpadAdd", ScanAltKeypadPlus}, {"NumpadSubtract", ScanAltKeypadMinus},
    {"NumpadDivide", ScanAltKeypadSlash},
}};

int EditingScan(std::string_view key) {
  for (const NamedKey& named : EditingKeys)
    if (named.name == key) return named.scan;
  return 0;
}

int KeypadAltScan(std::string_view code) {
  for (const NamedKey& named : KeypadAltKeys)
    if (named.name == code) return named.scan;
  return 0;
}

// "F1" .. "F12" gives 1 .. 12, anything else 0.
int FunctionNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 12 ? number : 0;
}

// The digit of "Digit0".."Digit9" and "Numpad0".."Numpad9" (top row or keypad), else -1.
int DigitKey(std::string_view code) {
  for (std::string_view prefix : {std::string_view("Digit"), std::string_view("Numpad")})
    if (code.size() == prefix.size() + 1 && code.substr(0, prefix.size()) == prefix) {
      char c = code.back();
      return c >= '0' && c <= '9' ? c - '0' : -1;
    }
  return -1;
}

// The letter a..z of the key at this place ("KeyA".."KeyZ"), else 0.
int LetterAt(std::string_view code) {
  if (code.size() != 4 || code.substr(0, 3) != "Key") return 0;
  char c = static_cast<char>(code[3] | 0x20);
  return c >= 'a' && c <= 'z' ? c : 0;
}

// The letter a..z the key makes; on a layout that makes none (Cyrillic, say), the one at its place.
int LetterOf(const BrowserKey& event) {
  if (event.key.size() == 1) {
    char c = static_cast<char>(event.key[0] | 0x20);
    if (c >= 'a' && c <= 'z') return c;
  }
  return LetterAt(event.code);
}

// A printable ASCII character, the code it has; else 0.
int PrintableCode(std::string_view key) {
  if (key.size() != 1) return 0;
  unsigned char c = static_cast<unsigned char>(key[0]);
  return c >= 32 && c < 127 ? c : 0;
}

bool IsModifierKey(std::string_view key) {
  return key == "Shift" || key == "Control" || key == "Meta" || key == "OS" || key == "CapsLock" ||
         key == "NumLock" || key == "ScrollLock";
}

void Add(MappedKey& mapped, int code) {
  if (mapped.count < static_cast<int>(mapped.codes.size())) mapped.codes[mapped.count++] = code;
}

void AddScan(MappedKey& mapped, int scan) {
  if (scan == 0) return;
  mapped.used = true;
  Add(mapped, 0);
  Add(mapped, scan);
}

void AddCode(MappedKey& mapped, int code) {
  if (code == 0) return;
  mapped.used = true;
  Add(mapped, code);
}

void FlushAltNumber(WebKeyState& state, MappedKey& mapped) {
  if (int level = state.altNumber.Take(); level != 0) Add(mapped, level);
}

void MapAltKey(WebKeyState& state, const BrowserKey& event, MappedKey& mapped) {
  if (int digit = DigitKey(event.code); digit >= 0) {
    state.altNumber.AddDigit(digit);
    mapped.used = true;
    return;
  }
  FlushAltNumber(state, mapped);
  // A scan code names a place on the keyboard, whatever the layout makes of it.
  if (int letter = LetterAt(event.code); letter != 0) {
    AddScan(mapped, LetterScans[letter - 'a']);
  } else if (int number = FunctionNumber(event.key); number != 0) {
    AddScan(mapped, FunctionKeyScan(number, AltModifier));
  } else if (int scan = KeypadAltScan(event.code); scan != 0) {
    AddScan(mapped, scan);
  } else if (event.key == "Tab") {
    AddScan(mapped, ScanAltTab);
  } else {
    AddScan(mapped, EditingKeyScan(EditingScan(event.key), AltModifier));
  }
}

// Ctrl with a letter or one of [ ] ^ _ gives its control code, as a terminal sends it; Ctrl with
// the backslash is the break key.
void MapCtrlKey(const BrowserKey& event, MappedKey& mapped) {
  if (int letter = LetterOf(event); letter != 0) {
    AddCode(mapped, letter - 'a' + 1);
  } else if (event.key == "\\") {
    mapped.used = true;
    Add(mapped, KeyBreak);
  } else if (event.key == "[" || event.key == "]" || event.key == "^" || event.key == "_") {
    AddCode(mapped, event.key[0] & 0x1F);
  } else if (int number = FunctionNumber(event.key); number != 0) {
    AddScan(mapped, FunctionKeyScan(number, CtrlModifier));
  }
}

void MapPlainKey(const BrowserKey& event, MappedKey& mapped) {
  int modifier = event.shift ? ShiftModifier : NoModifier;
  if (int code = PrintableCode(event.key); code != 0) {
    AddCode(mapped, code);
  } else if (event.key == "Enter") {
    AddCode(mapped, EnterCode);
  } else if (event.key == "Tab") {
    if (event.shift)
      AddScan(mapped, ScanShiftTab);
    else
      AddCode(mapped, TabCode);
  } else if (event.key == "Backspace") {
    AddCode(mapped, BackspaceCode);
  } else if (event.key == "Escape") {
    AddCode(mapped, EscCode);
  } else if (int number = FunctionNumber(event.key); number != 0) {
    AddScan(mapped, FunctionKeyScan(number, modifier));
  } else {
    AddScan(mapped, EditingKeyScan(EditingScan(event.key), modifier));
  }
}

}  // namespace

MappedKey MapKeyDown(WebKeyState& state, const BrowserKey& event) {
  MappedKey mapped;
  if (event.key == "Alt") {
    mapped.used = true;  // alone it would open the browser's menu
    return mapped;
  }
  if (event.meta || IsModifierKey(event.key)) return mapped;
  if (event.alt && !event.ctrl) {
    MapAltKey(state, event, mapped);
    return mapped;
  }
  // Alt let go unseen (the page had no keyboard then): its number counts before this key.
  FlushAltNumber(state, mapped);
  if (event.ctrl && !event.alt)
    MapCtrlKey(event, mapped);
  else
    MapPlainKey(event, mapped);  // AltGr, which some systems report as Ctrl+Alt, makes a character
  return mapped;
}

MappedKey MapKeyUp(WebKeyState& state, const BrowserKey& event) {
  MappedKey mapped;
  if (event.key != "Alt") return mapped;
  mapped.used = true;
  FlushAltNumber(state, mapped);
  return mapped;
}

void ForgetAltNumber(WebKeyState& state) { state.altNumber.Forget(); }
