// What the terminal can do, taken once at start from terminfo (or a built-in xterm/ANSI
// description when terminfo does not know the terminal), and whether the locale is UTF-8.
// Plain data: the painter reads it, nothing changes it afterwards.
#pragma once

#include <array>
#include <cstddef>

// The longest terminfo string taken, and the most bytes one may expand to. Every entry terminfo
// ships fits (the longest, a Viewdata cursor address, has 484 bytes); one that does not is refused
// with that reason rather than drawn without the string.
constexpr size_t CapabilityLimit = 511;

// A terminfo string, copied, so the terminfo record can be freed at once.
struct Capability {
  std::array<char, CapabilityLimit + 1> text{};
  bool present = false;
  const char* c_str() const { return text.data(); }
};

enum class DescriptionSource {
  Terminfo,  // terminfo's entry for TERM
  BuiltIn,   // no entry to read: the xterm/ANSI subset every current terminal speaks
  Unusable,  // terminfo has one, but it cannot draw the screen: `refusal` says why
};

// Why the built-in description stands in.
enum class BuiltInReason {
  NoTerm,      // TERM is unset or empty
  NoEntry,     // terminfo has no entry of that name
  NoDatabase,  // no terminfo database at all
};

struct TerminalDescription {
  DescriptionSource source = DescriptionSource::BuiltIn;
  BuiltInReason builtInReason = BuiltInReason::NoTerm;
  std::array<char, 64> name{};      // TERM as given ("" when unset)
  std::array<char, 128> refusal{};  // when Unusable: what the entry lacks, after "TERM=name "

  Capability enterScreen, leaveScreen;        // smcup, rmcup: the alternate screen
  Capability enableAltCharset;                // enacs: makes smacs select line drawing
  Capability hideCursor, showCursor;          // civis, cnorm
  Capability clear, clearToLineEnd, clearToScreenEnd;  // clear, el, ed
  Capability resetAttributes, bold, reverse;  // sgr0, bold, rev
  Capability enterAltCharset, leaveAltCharset, altCharsetPairs;  // smacs, rmacs, acsc
  Capability cursorAddress, cursorForward;    // cup, cuf
  Capability foreground, background;          // setaf, setab
  Capability keypadTransmit, keypadLocal;     // smkx, rmkx: the keypad's application mode
  // Ways to write the bottom right cell of a terminal that wraps at once (am without xenl):
  // the margins off for a moment, or the cell written beside it and pushed there by an insert.
  Capability leaveAutoMargin, enterAutoMargin;  // rmam, smam
  Capability enterInsert, leaveInsert;          // smir, rmir
  Capability insertCharacter, insertCharacters;  // ich1, ich
  int colors = 0;               // 0 without setaf/setab
  // Direct colour (terminfo's RGB, or 2^24 colours): setaf and setab take the first 8 colours by
  // number and any other as a red-green-blue value of these bits a channel; {0, 0, 0} for a palette.
  std::array<int, 3> colourBits{};
  bool backColorErase = false;  // bce: erasing fills with the background in force
  bool autoMargin = false;      // am
  bool newlineGlitch = false;   // xenl
  // The terminal reports modified keys as xterm does (its entry has xterm's Alt+Up, kUP3): it can
  // be asked to report Alt on more keys (modifyOtherKeys) and to keep the mouse wheel to itself
  // (alternateScroll off).
  bool xtermKeys = false;
  int entryRows = 0;            // the entry's size (lines, cols), 0 when it has none
  int entryColumns = 0;

  bool utf8 = false;  // glyphs as UTF-8; else the line-drawing set or plain ASCII
};

// Reads terminfo's entry for TERM (the environment's when `term` is null). Never fails: an
// entry terminfo lacks gives the built-in description; one that cannot place the cursor (no
// cursor addressing, a generic or a hardcopy type) or has a string too long to take is marked
// Unusable. The locale is not looked at; set `utf8` yourself.
TerminalDescription DescribeTerminal(const char* term = nullptr);

// The built-in description: cursor address, SGR colours (8 and the bright 8) and bold, reverse,
// erase, hide and show the cursor, the alternate screen, the VT100 line-drawing set, the
// application keypad and xterm's key reports.
TerminalDescription BuiltInDescription();

// The most bytes a parameterised string can expand to, whatever its parameters.
size_t ExpansionBound(const char* text);

// A parameterised capability with its parameters filled in (terminfo's tiparm), for the
// painter to copy; valid until the next call.
const char* ExpandCapability(const Capability& capability, int first, int second = 0);

// The character the terminal shows for a VT100 line-drawing letter while the line-drawing set
// is on ('a' for the checker board, '0' solid block), or 0 when it has none.
char AltCharsetCharacter(const TerminalDescription& description, char vt100);
