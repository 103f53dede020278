// The PC keyboard's codes, as the terminal's key decoder and the page's key map deliver them: the
// character codes of the keys that are not printable, and the scan codes (a key without a
// character code reads as 0 and then its scan code). Every key code is declared here and only here.
#pragma once

#include <array>

// Character codes of the keys that have one but print nothing.
constexpr int BackspaceCode = 8, TabCode = 9, EnterCode = 13, EscCode = 27;

// Scan codes of the PC keyboard.
constexpr int ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77;
constexpr int ScanHome = 71, ScanEnd = 79, ScanPageUp = 73, ScanPageDown = 81;
constexpr int ScanInsert = 82, ScanDelete = 83, ScanShiftTab = 15;
constexpr int ScanF1 = 59, ScanF11 = 133, ScanF12 = 134;
constexpr int ScanShiftF1 = 84, ScanCtrlF1 = 94, ScanAltF1 = 104;
constexpr int ScanShiftF11 = 135, ScanCtrlF11 = 137, ScanAltF11 = 139;
// Alt with the keypad's keys besides the digits, and Alt+Tab.
constexpr int ScanAltKeypadEnter = 166, ScanAltTab = 165, ScanAltKeypadStar = 55;
constexpr int ScanAltKeypadPlus = 78, ScanAltKeypadMinus = 74, ScanAltKeypadSlash = 164;
// Alt+Home ... Alt+Del: each editing key's scan code plus 80 (Alt+Up 152, Alt+Del 163).
constexpr int AltEditingOffset = 80;

// Alt+letter gives the letter key's scan code, a to z.
constexpr std::array<int, 26> LetterScans = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Digits typed with Alt name a level, 1 to this; any other number is no key at all.
constexpr int HighestAltNumber = 25;

// Digits typed with Alt held, as the PC keyboard counts them: one code once Alt is let go (the
// page sees the release; the terminal's decoder, which does not, ends the number at another key
// or a pause).
class AltNumber {
 public:
  // Digits past the highest level number cannot make one again: the number is held just beyond
  // it, so no run of digits overflows.
  constexpr void AddDigit(int digit) {
    if (!pending_) number_ = 0;
    pending_ = true;
    if (number_ <= HighestAltNumber) number_ = number_ * 10 + digit;
  }
  constexpr bool Pending() const { return pending_; }
  // Ends the number: the level number it names, or 0 when it names none (or none was typed).
  constexpr int Take() {
    if (!pending_) return 0;
    pending_ = false;
    return number_ >= 1 && number_ <= HighestAltNumber ? number_ : 0;
  }
  // Alt went away without a release (the break key, the page losing the keyboard): the digits
  // count for nothing.
  constexpr void Forget() { pending_ = false; }

 private:
  bool pending_ = false;
  int number_ = 0;  // held at most 10 x HighestAltNumber + 9
};

// The modifiers of a key, numbered as xterm does: 1 none, 2 Shift, 3 Alt, 5 Ctrl (others
// combine them).
constexpr int NoModifier = 1, ShiftModifier = 2, AltModifier = 3, CtrlModifier = 5;
constexpr int OtherModifiers = 0;
// The bits of such a number less one, as the page passes on a browser key's modifiers too.
constexpr int ShiftBit = 1, AltBit = 2, CtrlBit = 4, MetaBit = 8;

// F1..F12 with a modifier; 0 for a combination the PC keyboard table does not list.
constexpr int FunctionKeyScan(int number, int modifier) {
  if (number < 1 || number > 12) return 0;
  if (number > 10) {
    int f12 = number - 11;
    switch (modifier) {
      case NoModifier: return f12 ? ScanF12 : ScanF11;
      case ShiftModifier: return ScanShiftF11 + f12;
      case CtrlModifier: return ScanCtrlF11 + f12;
      case AltModifier: return ScanAltF11 + f12;
      default: return 0;
    }
  }
  switch (modifier) {
    case NoModifier: return ScanF1 + number - 1;
    case ShiftModifier: return ScanShiftF1 + number - 1;
    case CtrlModifier: return ScanCtrlF1 + number - 1;
    case AltModifier: return ScanAltF1 + number - 1;
    default: return 0;
  }
}

// An editing or cursor key alone or with Alt; 0 with other modifiers, which the table lacks here.
constexpr int EditingKeyScan(int scan, int modifier) {
  if (scan == 0) return 0;
  if (modifier == NoModifier) return scan;
  return modifier == AltModifier ? scan + AltEditingOffset : 0;
}

// Every scan code the keys above can give, true by code: a key bound to a character code that is
// also one of these is bound to that scan code's key as well (the editor's key table is held to
// it).
constexpr std::array<bool, 256> ScanCodesGiven = [] {
  std::array<bool, 256> given{};
  for (int scan : {ScanUp, ScanDown, ScanLeft, ScanRight, ScanHome, ScanEnd, ScanPageUp, ScanPageDown,
                   ScanInsert, ScanDelete}) {
    given[EditingKeyScan(scan, NoModifier)] = true;
    given[EditingKeyScan(scan, AltModifier)] = true;
  }
  for (int number = 1; number <= 12; ++number)
    for (int modifier : {NoModifier, ShiftModifier, CtrlModifier, AltModifier})
      given[FunctionKeyScan(number, modifier)] = true;
  for (int scan : LetterScans) given[scan] = true;
  for (int scan : {ScanShiftTab, ScanAltTab, ScanAltKeypadEnter, ScanAltKeypadStar, ScanAltKeypadPlus,
                   ScanAltKeypadMinus, ScanAltKeypadSlash})
    given[scan] = true;
  return given;
}();
