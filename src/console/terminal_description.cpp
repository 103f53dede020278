// The terminal's description, read from terminfo once at start and copied.
#include "console/terminal_description.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Turns a raw terminfo string into an owned copy. A null pointer (capability absent) and the
// pointer -1 (tigetstr's answer for a name that is not a string capability) both give an entry
// with present false and empty text.
Capability CapabilityOf(const char* value) {
  Capability capability;
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return capability;
  size_t length = std::strlen(value);
  // With 128 bytes of room, 127 characters fit beside the closing zero. A longer string counts as
  // absent rather than being cut, since half an escape sequence would garble the screen.
  if (length >= capability.text.size()) return capability;  // no real terminal needs that much
  std::memcpy(capability.text.data(), value, length + 1);
  capability.present = true;
  return capability;
}

Capability TakeString(const char* name) { return CapabilityOf(tigetstr(name)); }

// tigetnum answers -1 or -2 for a number it cannot give; these and 0 all become 0, the value for
// "none".
int TakeNumber(const char* name) {
  int value = tigetnum(name);
  return value > 0 ? value : 0;
}

void CopyName(TerminalDescription& description, const char* term) {
  if (term == nullptr) return;
  // Copies at most 63 characters; the last byte keeps the zero from the array's initialisation, so
  // a longer name is cut but still terminated.
  std::strncpy(description.name.data(), term, description.name.size() - 1);
}

// Needs the entry that setupterm has loaded, as every lookup here reads the current terminal.
void TakeTerminfo(TerminalDescription& description) {
  description.cursorAddress = TakeString("cup");
  description.enterScreen = TakeString("smcup");
  description.leaveScreen = TakeString("rmcup");
  description.enableAltCharset = TakeString("enacs");
  description.hideCursor = TakeString("civis");
  description.showCursor = TakeString("cnorm");
  description.clear = TakeString("clear");
  description.clearToLineEnd = TakeString("el");
  description.clearToScreenEnd = TakeString("ed");
  description.resetAttributes = TakeString("sgr0");
  description.bold = TakeString("bold");
  description.reverse = TakeString("rev");
  description.enterAltCharset = TakeString("smacs");
  description.leaveAltCharset = TakeString("rmacs");
  description.altCharsetPairs = TakeString("acsc");
  description.cursorForward = TakeString("cuf");
  description.foreground = TakeString("setaf");
  description.background = TakeString("setab");
  // Colour counts only when both foreground and background can be set; with one of them missing,
  // colors is 0 whatever the entry says.
  bool colours = description.foreground.present && description.background.present;
  description.colors = colours ? TakeNumber("colors") : 0;
  // tigetflag can also return -1, which would pass as true without the comparison.
  description.backColorErase = tigetflag("bce") > 0;
  description.autoMargin = tigetflag("am") > 0;
  description.newlineGlitch = tigetflag("xenl") > 0;
  description.entryRows = TakeNumber("lines");
  description.entryColumns = TakeNumber("cols");
}

}  // namespace

TerminalDescription DescribeTerminal(const char* term) {
  if (term == nullptr) term = std::getenv("TERM");
  // The size comes from the terminal itself (TIOCGWINSZ), not from LINES and COLUMNS.
  use_env(FALSE);
  int error = 0;
  // Given a place for the error, setupterm returns on failure; with a null pointer there it would
  // print a message and exit the program.
  if (term == nullptr || *term == '\0' || setupterm(term, STDOUT_FILENO, &error) != OK) {
    TerminalDescription builtIn = BuiltInDescription();
    CopyName(builtIn, term);
    return builtIn;
  }
  TerminalDescription description;
  description.source = DescriptionSource::Terminfo;
  CopyName(description, term);
  TakeTerminfo(description);
  if (!description.cursorAddress.present) description.source = DescriptionSource::Unusable;
  // Must follow TakeTerminfo: the strings tigetstr returned belong to the entry freed here.
  del_curterm(cur_term);  // everything needed is copied; tiparm works without it
  return description;
}

TerminalDescription BuiltInDescription() {
  TerminalDescription d;
  d.source = DescriptionSource::BuiltIn;
  d.enterScreen = CapabilityOf("\033[?1049h");
  d.leaveScreen = CapabilityOf("\033[?1049l");
  d.hideCursor = CapabilityOf("\033[?25l");
  d.showCursor = CapabilityOf("\033[?25h");
  d.clear = CapabilityOf("\033[H\033[2J");
  d.clearToLineEnd = CapabilityOf("\033[K");
  d.clearToScreenEnd = CapabilityOf("\033[J");
  d.resetAttributes = CapabilityOf("\033(B\033[m");
  d.bold = CapabilityOf("\033[1m");
  d.reverse = CapabilityOf("\033[7m");
  d.enterAltCharset = CapabilityOf("\033(0");
  d.leaveAltCharset = CapabilityOf("\033(B");
  d.altCharsetPairs = CapabilityOf("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
  // %i makes the zero-based row and column one-based: row 4, column 9 gives ESC[5;10H.
  d.cursorAddress = CapabilityOf("\033[%i%p1%d;%p2%dH");
  d.cursorForward = CapabilityOf("\033[%p1%dC");
  // Colours 0-7 as SGR 30-37 and 40-47, the bright ones as 90-97 and 100-107.
  d.foreground = CapabilityOf("\033[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m");
  // Colour 3 is below 8 and gives 43; colour 12 gives 10 followed by 12 - 8 = 4, so 104.
  d.background = CapabilityOf("\033[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m");
  d.colors = 16;
  // Not every terminal of the kind erases in the background colour: the painter then writes
  // every cell of the first frame, which is right everywhere.
  d.backColorErase = false;
  d.autoMargin = true;
  d.newlineGlitch = true;
  return d;
}

// An absent capability or a failed expansion gives "", so the result is never null.
const char* ExpandCapability(const Capability& capability, int first, int second) {
  const char* expanded = capability.present ? tiparm(capability.c_str(), first, second) : nullptr;
  return expanded != nullptr ? expanded : "";
}

char AltCharsetCharacter(const TerminalDescription& description, char vt100) {
  if (!description.enterAltCharset.present) return 0;
  const char* pairs = description.altCharsetPairs.c_str();
  // The string holds pairs, the VT100 letter first and the terminal's own character second; an odd
  // character at the end is ignored. The built-in pairs have no 'h', so asking for it there gives
  // 0.
  for (size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2)
    if (pairs[i] == vt100) return pairs[i + 1];
  return 0;
}
