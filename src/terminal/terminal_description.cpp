// The terminal's description, read from terminfo once at start and copied.
#include "terminal/terminal_description.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool IsString(const char* value) { return value != nullptr && value != reinterpret_cast<char*>(-1); }

Capability CapabilityOf(const char* value) {
  Capability capability;
  if (!IsString(value)) return capability;
  size_t length = std::strlen(value);
  if (length > CapabilityLimit) return capability;
  std::memcpy(capability.text.data(), value, length + 1);
  capability.present = true;
  return capability;
}

void CopyName(TerminalDescription& description, const char* term) {
  if (term == nullptr) return;
  std::strncpy(description.name.data(), term, description.name.size() - 1);
}

void Refuse(TerminalDescription& description, const char* why) {
  description.source = DescriptionSource::Unusable;
  std::snprintf(description.refusal.data(), description.refusal.size(), "%s", why);
}

// A string of the entry, or, when it is longer than this program takes (or can expand to more),
// none and the entry refused for that reason.
Capability TakeString(TerminalDescription& description, const char* name, bool parameterised = false) {
  const char* value = tigetstr(name);
  if (!IsString(value)) return {};
  size_t length = std::strlen(value);
  size_t expanded = parameterised ? ExpansionBound(value) : 0;
  if (length > CapabilityLimit || expanded > CapabilityLimit) {
    if (description.source != DescriptionSource::Unusable) {
      char why[128];
      std::snprintf(why, sizeof why, "has a %s that %s %zu bytes, more than the %zu qxedit takes", name,
                    length > CapabilityLimit ? "is" : "can expand to",
                    length > CapabilityLimit ? length : expanded, CapabilityLimit);
      Refuse(description, why);
    }
    return {};
  }
  return CapabilityOf(value);
}

int TakeNumber(const char* name) {
  int value = tigetnum(name);
  return value > 0 ? value : 0;
}

// The bits a channel of a direct colour: terminfo's RGB as a flag (8 each), a number (that many
// each) or a string "red/green/blue"; an entry of 2^24 colours without it is 8 each too.
std::array<int, 3> DirectColourBits(int colors) {
  std::array<int, 3> bits{};
  if (tigetflag("RGB") > 0) {
    bits = {8, 8, 8};
  } else if (int number = tigetnum("RGB"); number > 0) {
    bits = {number, number, number};
  } else if (const char* text = tigetstr("RGB"); IsString(text)) {
    if (std::sscanf(text, "%d/%d/%d", &bits[0], &bits[1], &bits[2]) != 3) bits = {};
  } else if (colors >= 1 << 24) {
    bits = {8, 8, 8};
  }
  for (int channel : bits)
    if (channel < 1 || channel > 10) return {};  // none, or no colour model this program knows
  return bits;
}

void TakeTerminfo(TerminalDescription& d) {
  d.cursorAddress = TakeString(d, "cup", true);
  d.enterScreen = TakeString(d, "smcup");
  d.leaveScreen = TakeString(d, "rmcup");
  d.enableAltCharset = TakeString(d, "enacs");
  d.hideCursor = TakeString(d, "civis");
  d.showCursor = TakeString(d, "cnorm");
  d.clear = TakeString(d, "clear");
  d.clearToLineEnd = TakeString(d, "el");
  d.clearToScreenEnd = TakeString(d, "ed");
  d.resetAttributes = TakeString(d, "sgr0");
  d.bold = TakeString(d, "bold");
  d.reverse = TakeString(d, "rev");
  d.enterAltCharset = TakeString(d, "smacs");
  d.leaveAltCharset = TakeString(d, "rmacs");
  d.altCharsetPairs = TakeString(d, "acsc");
  d.cursorForward = TakeString(d, "cuf", true);
  d.foreground = TakeString(d, "setaf", true);
  d.background = TakeString(d, "setab", true);
  d.keypadTransmit = TakeString(d, "smkx");
  d.keypadLocal = TakeString(d, "rmkx");
  d.leaveAutoMargin = TakeString(d, "rmam");
  d.enterAutoMargin = TakeString(d, "smam");
  d.enterInsert = TakeString(d, "smir");
  d.leaveInsert = TakeString(d, "rmir");
  d.insertCharacter = TakeString(d, "ich1");
  d.insertCharacters = TakeString(d, "ich", true);
  bool colours = d.foreground.present && d.background.present;
  d.colors = colours ? TakeNumber("colors") : 0;
  if (colours) d.colourBits = DirectColourBits(d.colors);
  d.backColorErase = tigetflag("bce") > 0;
  d.autoMargin = tigetflag("am") > 0;
  d.newlineGlitch = tigetflag("xenl") > 0;
  d.xtermKeys = IsString(tigetstr("kUP3"));
  d.entryRows = TakeNumber("lines");
  d.entryColumns = TakeNumber("cols");
}

// Where terminfo looks for compiled entries, besides $TERMINFO, ~/.terminfo and $TERMINFO_DIRS.
constexpr const char* SystemTerminfoDirectories =
    "/etc/terminfo:/lib/terminfo:/usr/share/terminfo:/usr/lib/terminfo:/usr/local/share/terminfo";

bool EntryFileIn(std::string_view directory, const char* name) {
  if (directory.empty()) return false;
  char path[1024];
  int length = static_cast<int>(directory.size());
  unsigned char first = static_cast<unsigned char>(name[0]);
  // Entries lie under their first letter, or (on file systems that ignore case) its hex code.
  std::snprintf(path, sizeof path, "%.*s/%c/%s", length, directory.data(), first, name);
  if (access(path, F_OK) == 0) return true;
  std::snprintf(path, sizeof path, "%.*s/%02x/%s", length, directory.data(), first, name);
  return access(path, F_OK) == 0;
}

bool EntryFileInAny(const char* directories, const char* name, bool emptyMeansSystem) {
  for (std::string_view rest = directories;;) {
    size_t colon = rest.find(':');
    std::string_view directory = rest.substr(0, colon);
    if (directory.empty() && emptyMeansSystem ? EntryFileInAny(SystemTerminfoDirectories, name, false)
                                              : EntryFileIn(directory, name))
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Whether terminfo holds an entry of this name at all. setupterm answers "no such entry" for a
// missing entry and for a generic one (gn) alike: only the entry's file tells them apart.
bool TerminfoHasEntry(const char* name) {
  if (std::strchr(name, '/') != nullptr) return false;
  const char* terminfo = std::getenv("TERMINFO");
  if (terminfo != nullptr && EntryFileIn(terminfo, name)) return true;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    char directory[512];
    std::snprintf(directory, sizeof directory, "%s/.terminfo", home);
    if (EntryFileIn(directory, name)) return true;
  }
  const char* directories = std::getenv("TERMINFO_DIRS");
  if (directories != nullptr && *directories != '\0') return EntryFileInAny(directories, name, true);
  return EntryFileInAny(SystemTerminfoDirectories, name, false);
}

TerminalDescription BuiltInFor(const char* term, BuiltInReason reason) {
  TerminalDescription builtIn = BuiltInDescription();
  builtIn.builtInReason = reason;
  CopyName(builtIn, term);
  return builtIn;
}

// setupterm failed: an entry that is no particular terminal, or none to read.
TerminalDescription DescribeFailure(const char* term, int error, TERMINAL* loaded) {
  TerminalDescription description;
  description.source = DescriptionSource::Terminfo;
  CopyName(description, term);
  if (error == 1 && loaded != nullptr) {  // a hardcopy terminal: setupterm keeps its entry
    bool cursorAddress = IsString(tigetstr("cup"));
    del_curterm(loaded);
    Refuse(description, cursorAddress ? "is a hardcopy terminal (terminfo's hc flag): it prints on paper"
                                      : "is a hardcopy terminal (terminfo's hc flag): it prints on paper and "
                                        "cannot place the cursor");
    return description;
  }
  if (error == 0 && TerminfoHasEntry(term)) {
    Refuse(description, "is a generic type (terminfo's gn flag), no particular terminal: it cannot place the cursor");
    return description;
  }
  return BuiltInFor(term, error < 0 ? BuiltInReason::NoDatabase : BuiltInReason::NoEntry);
}

}  // namespace

TerminalDescription DescribeTerminal(const char* term) {
  if (term == nullptr) term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return BuiltInFor(term, BuiltInReason::NoTerm);
  // The size comes from the terminal itself (TIOCGWINSZ), not from LINES and COLUMNS.
  use_env(FALSE);
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(term, STDOUT_FILENO, &error) != OK)
    return DescribeFailure(term, error, cur_term != before ? cur_term : nullptr);
  TerminalDescription description;
  description.source = DescriptionSource::Terminfo;
  CopyName(description, term);
  TakeTerminfo(description);
  if (!description.cursorAddress.present && description.source != DescriptionSource::Unusable)
    Refuse(description, "cannot place the cursor: its terminfo entry has no cursor addressing (cup)");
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
  d.cursorAddress = CapabilityOf("\033[%i%p1%d;%p2%dH");
  d.cursorForward = CapabilityOf("\033[%p1%dC");
  // Colours 0-7 as SGR 30-37 and 40-47, the bright ones as 90-97 and 100-107.
  d.foreground = CapabilityOf("\033[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m");
  d.background = CapabilityOf("\033[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m");
  d.keypadTransmit = CapabilityOf("\033[?1h\033=");
  d.keypadLocal = CapabilityOf("\033[?1l\033>");
  d.colors = 16;
  // Not every terminal of the kind erases in the background colour: the painter then writes
  // every cell of the first frame, which is right everywhere.
  d.backColorErase = false;
  d.autoMargin = true;
  d.newlineGlitch = true;
  d.xtermKeys = true;
  return d;
}

// Terminfo's parameter language has no loops: each conversion gives a number of at most 11
// characters (or the width asked for), each other byte at most itself, whichever branch runs.
size_t ExpansionBound(const char* text) {
  size_t bound = 0;
  for (const char* c = text; *c != '\0';) {
    if (*c++ != '%') {
      ++bound;
      continue;
    }
    switch (*c) {
      case '\0': return bound;
      case '%': case 'c': ++bound, ++c; continue;
      case 'p': case 'P': case 'g': c += c[1] != '\0' ? 2 : 1; continue;
      case '\'': while (*++c != '\0' && *c != '\'') {} if (*c) ++c; continue;
      case '{': while (*c != '\0' && *c != '}') ++c; if (*c) ++c; continue;
      default: break;
    }
    if (*c == ':') ++c;
    while (*c == '-' || *c == '+' || *c == '#' || *c == ' ') ++c;
    size_t width = 0;
    for (; *c == '.' || (*c >= '0' && *c <= '9'); ++c)
      if (*c != '.' && width < 100000) width = width * 10 + static_cast<size_t>(*c - '0');
    if (*c == 'd' || *c == 'o' || *c == 'x' || *c == 'X' || *c == 's') {
      bound += (width > 11 ? width : 11) + 2;  // "0x" of the # flag
      ++c;
    } else if (*c != '\0') {
      ++c;  // an operator: pushes, pops and tests give no output
    }
  }
  return bound;
}

const char* ExpandCapability(const Capability& capability, int first, int second) {
  const char* expanded = capability.present ? tiparm(capability.c_str(), first, second) : nullptr;
  return expanded != nullptr ? expanded : "";
}

char AltCharsetCharacter(const TerminalDescription& description, char vt100) {
  if (!description.enterAltCharset.present) return 0;
  const char* pairs = description.altCharsetPairs.c_str();
  for (size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2)
    if (pairs[i] == vt100) return pairs[i + 1];
  return 0;
}
