// The page's key map apart from any browser: key events as a browser reports them, PC key codes
// out. The browser tests press the keys of every group; these are the cases a test browser
// cannot make: other layouts, AltGr, a lost Alt release.
#include "web/web_keys.h"

#include "console/console_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds lists of key events through MapKeyDown and MapKeyUp and compares the codes that come out,
// joined into one list. Map gives each list a fresh WebKeyState and keeps it from event to event,
// since digits typed with Alt held wait there until Alt goes up, another key comes or
// ForgetAltNumber drops them. The flags are single bits so that a case can combine them.
enum Modifier { None = 0, Shift = 1, Ctrl = 2, Alt = 4, Meta = 8 };

// `key` is what the press makes and `code` the key's place on the board; they part on other
// layouts, as with "a" on KeyQ.
struct Event {
  bool down;
  std::string key;
  std::string code;
  int modifiers = None;
};

struct Outcome {
  std::vector<int> codes;
  bool allUsed = true;  // every event taken by the page, its default action left out
};

Outcome Map(const std::vector<Event>& events) {
  WebKeyState state;
  Outcome outcome;
  for (const Event& e : events) {
    BrowserKey key{e.key, e.code, (e.modifiers & Shift) != 0, (e.modifiers & Ctrl) != 0,
                   (e.modifiers & Alt) != 0, (e.modifiers & Meta) != 0};
    MappedKey mapped = e.down ? MapKeyDown(state, key) : MapKeyUp(state, key);
    outcome.allUsed = outcome.allUsed && mapped.used;
    // Only the first `count` entries of the mapped codes belong to this event.
    outcome.codes.insert(outcome.codes.end(), mapped.codes.begin(), mapped.codes.begin() + mapped.count);
  }
  return outcome;
}

Event Down(std::string key, std::string code, int modifiers = None) { return {true, key, code, modifiers}; }
// A release of Alt is reported with Alt no longer held, which the default of no modifiers fits.
Event Up(std::string key, std::string code, int modifiers = None) { return {false, key, code, modifiers}; }

struct Case {
  const char* name;
  std::vector<Event> events;
  std::vector<int> codes;
  // Compared with allUsed: false means that at least one event was left to the browser, while true
  // with no codes means keys taken without effect.
  bool used;
};

TEST(WebKeys, EventsGiveThePcKeyCodes) {
  // Keys without a character give two codes, 0 and a scan code: the up arrow is 0, 72, and with
  // Alt 0, 72 + 80 = 152. Ctrl with a letter gives its number in the alphabet, A 1 and Y 25. On
  // KeyQ making "a", Ctrl goes by the letter and gives 1, but Alt goes by the place and gives 0,
  // 16.
  const std::vector<Case> table = {
      {"a printable character", {Down("=", "Equal")}, {'='}, true},
      {"Shift makes the capital", {Down("S", "KeyS", Shift)}, {'S'}, true},
      {"Enter, Tab, Backspace, Esc", {Down("Enter", "Enter"), Down("Tab", "Tab"), Down("Backspace", "Backspace"),
                                      Down("Escape", "Escape")}, {13, 9, 8, 27}, true},
      {"the keypad's Enter", {Down("Enter", "NumpadEnter")}, {13}, true},
      {"Shift+Tab", {Down("Tab", "Tab", Shift)}, {0, 15}, true},
      {"cursor and editing keys", {Down("ArrowUp", "ArrowUp"), Down("PageDown", "PageDown"), Down("Delete", "Delete")},
       {0, 72, 0, 81, 0, 83}, true},
      {"the keypad without NumLock is the cursor keys", {Down("ArrowLeft", "Numpad4")}, {0, 75}, true},
      {"function keys, with Shift, Ctrl, Alt", {Down("F3", "F3"), Down("F1", "F1", Shift), Down("F1", "F1", Ctrl),
                                               Down("F1", "F1", Alt), Down("F12", "F12")},
       {0, 61, 0, 84, 0, 94, 0, 104, 0, 134}, true},
      {"Ctrl+letters, also with Shift", {Down("a", "KeyA", Ctrl), Down("Y", "KeyY", Ctrl | Shift)}, {1, 25}, true},
      {"Ctrl+letter by the letter it makes (AZERTY: the A key where Q is)", {Down("a", "KeyQ", Ctrl)}, {1}, true},
      {"Ctrl+letter on a layout without Latin letters: by the key's place", {Down("\xd0\xb9", "KeyQ", Ctrl)}, {17}, true},
      {"Ctrl+\\ is the break key", {Down("\\", "Backslash", Ctrl)}, {KeyBreak}, true},
      {"Alt+letters by the key's place (AZERTY: Alt+A where Q is)", {Down("a", "KeyQ", Alt), Down("x", "KeyX", Alt)},
       {0, 16, 0, 45}, true},
      {"Alt+cursor keys: the scan code plus 80", {Down("ArrowUp", "ArrowUp", Alt)}, {0, 152}, true},
      {"Alt with the keypad's star", {Down("*", "NumpadMultiply", Alt)}, {0, 55}, true},
      {"AltGr (Ctrl+Alt) makes its character", {Down("@", "KeyQ", Ctrl | Alt)}, {'@'}, true},
      {"a character beyond ASCII has no code", {Down("\xc3\xa9", "Digit2")}, {}, false},
      {"Meta combinations stay the browser's", {Down("c", "KeyC", Meta)}, {}, false},
      {"Shift, Ctrl alone do nothing", {Down("Shift", "ShiftLeft", Shift), Down("Control", "ControlLeft", Ctrl)},
       {}, false},
      {"Ctrl+cursor keys are no PC code here, as in the terminal", {Down("ArrowUp", "ArrowUp", Ctrl)}, {}, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Map(c.events);
    EXPECT_EQ(outcome.codes, c.codes);
    EXPECT_EQ(outcome.allUsed, c.used);
  }
}

// Alt held, digits on the top row or the keypad, Alt let go.
std::vector<Event> AltDigits(const std::string& digits, const std::string& place = "Digit") {
  std::vector<Event> events = {Down("Alt", "AltLeft", Alt)};
  // Place and digit join into the browser's name for the key, such as Digit7 or Numpad7.
  for (char d : digits) events.push_back(Down(std::string(1, d), place + d, Alt));
  events.push_back(Up("Alt", "AltLeft"));
  return events;
}

TEST(WebKeys, AltDigitsMakeOneLevelNumberWhenAltIsLetGo) {
  // The digits give nothing until Alt goes up, then one plain code from 1 to 25. The long run is
  // 10^12 + 7, and 10^12 is a multiple of 256, so a number kept in eight bits would end as 7 and
  // pass for a level.
  const std::vector<Case> table = {
      {"one digit", AltDigits("7"), {7}, true},
      {"two digits", AltDigits("23"), {23}, true},
      {"the keypad", AltDigits("12", "Numpad"), {12}, true},
      {"the highest level", AltDigits("25"), {25}, true},
      {"a leading zero counts for nothing", AltDigits("07"), {7}, true},
      {"0 is no level", AltDigits("0"), {}, true},
      {"26 is no level", AltDigits("26"), {}, true},
      {"a long run of digits does not wrap round to a level", AltDigits("1000000000007"), {}, true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Map(c.events);
    EXPECT_EQ(outcome.codes, c.codes);
    EXPECT_EQ(outcome.allUsed, c.used);
  }
}

TEST(WebKeys, AnotherKeyWithAltHeldDeliversTheNumberFirst) {
  // The 1 comes out before the 0, 16 of Alt+Q, and the release adds nothing, as the number is
  // already spent.
  EXPECT_EQ(Map({Down("Alt", "AltLeft", Alt), Down("1", "Digit1", Alt), Down("q", "KeyQ", Alt), Up("Alt", "AltLeft")}).codes,
            (std::vector<int>{1, 0, 16}));
  // The release went unseen (the page had no keyboard); the next key without Alt ends the number.
  EXPECT_EQ(Map({Down("Alt", "AltLeft", Alt), Down("9", "Digit9", Alt), Down("s", "KeyS")}).codes,
            (std::vector<int>{9, 's'}));
}

TEST(WebKeys, DigitsForgottenWhenThePageLosesTheKeyboard) {
  WebKeyState state;
  MapKeyDown(state, BrowserKey{"2", "Digit2", false, false, true, false});
  // Without this call the release below would deliver the 2.
  ForgetAltNumber(state);
  MappedKey released = MapKeyUp(state, BrowserKey{"Alt", "AltLeft"});
  EXPECT_EQ(released.count, 0);
}

}  // namespace
