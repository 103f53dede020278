// What the terminal can do, taken once at start from terminfo (or a built-in xterm/ANSI
// description when terminfo does not know the terminal), and whether the locale is UTF-8.
// Plain data: the painter reads it, nothing changes it afterwards.
#pragma once

#include <array>
#include <string_view>

// A terminfo string, copied, so the terminfo record can be freed at once.
struct Capability {
  std::array<char, 128> text{};
  bool present = false;
  const char* c_str() const { return text.data(); }
};

enum class DescriptionSource {
  Terminfo,  // terminfo's entry for TERM
  BuiltIn,   // terminfo has none: the xterm/ANSI subset every current terminal speaks
  Unusable,  // terminfo has one, but the terminal cannot place the cursor (TERM=dumb)
};

struct TerminalDescription {
  DescriptionSource source = DescriptionSource::BuiltIn;
  std::array<char, 64> name{};  // TERM as given ("" when unset)

  Capability enterScreen, leaveScreen;        // smcup, rmcup: the alternate screen
  Capability enableAltCharset;                // enacs: makes smacs select line drawing
  Capability hideCursor, showCursor;          // civis, cnorm
  Capability clear, clearToLineEnd, clearToScreenEnd;  // clear, el, ed
  Capability resetAttributes, bold, reverse;  // sgr0, bold, rev
  Capability enterAltCharset, leaveAltCharset, altCharsetPairs;  // smacs, rmacs, acsc
  Capability cursorAddress, cursorForward;    // cup, cuf
  Capability foreground, background;          // setaf, setab
  int colors = 0;               // 0 without setaf/setab
  bool backColorErase = false;  // bce: erasing fills with the background in force
  bool autoMargin = false;      // am
  bool newlineGlitch = false;   // xenl
  int entryRows = 0;            // the entry's size (lines, cols), 0 when it has none
  int entryColumns = 0;

  bool utf8 = false;  // glyphs as UTF-8; else the line-drawing set or plain ASCII
};

// Reads terminfo's entry for TERM (the environment's when `term` is null). Never fails: an
// entry terminfo lacks gives the built-in description, one without cursor addressing is
// marked Unusable. The locale is not looked at; set `utf8` yourself.
TerminalDescription DescribeTerminal(const char* term = nullptr);

// The built-in description: cursor address, SGR colours (8 and the bright 8) and bold, reverse,
// erase, hide and show the cursor, the alternate screen, the VT100 line-drawing set.
TerminalDescription BuiltInDescription();

// A parameterised capability with its parameters filled in (terminfo's tiparm), for the
// painter to copy; valid until the next call.
const char* ExpandCapability(const Capability& capability, int first, int second = 0);

// The character the terminal shows for a VT100 line-drawing letter while the line-drawing set
// is on ('a' for the checker board, 'h' board of squares, '0' solid block), or 0 when it has
// none.
char AltCharsetCharacter(const TerminalDescription& description, char vt100);
