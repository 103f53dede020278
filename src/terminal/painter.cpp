// The painter: the bytes that turn what the terminal shows into the new frame.
#include "terminal/painter.h"

#include <cstdio>
#include <cstring>

#include "console/console_backend.h"

namespace {

// More than one cell can ever take: at most seven strings (reset, bold, reverse, the character
// set, two colours, a cursor move), each at most CapabilityLimit bytes expanded, and the glyphs
// rewritten on the way.
constexpr size_t CellReserve = 8 * (CapabilityLimit + 1);
// More than a clear with the erasing round a large terminal can take: the colours and the clear,
// then a cursor address and an erase for each of 25 rows and one for the rows below.
constexpr size_t ClearReserve = (6 + 2 * (ScreenRows + 1)) * (CapabilityLimit + 1);
static_assert(ClearReserve <= sizeof(PaintBuffer::bytes), "a clear must fit in an empty buffer");

bool HasRoom(const PaintBuffer& buffer, size_t reserve = CellReserve) {
  return buffer.bytes.size() - buffer.length >= reserve;
}

void Append(PaintBuffer& buffer, std::string_view bytes) {
  size_t room = buffer.bytes.size() - buffer.length;
  size_t length = bytes.size() < room ? bytes.size() : room;
  std::memcpy(buffer.bytes.data() + buffer.length, bytes.data(), length);
  buffer.length += length;
}

// A capability as the terminal gets it: terminfo's padding ("$<5>") only matters to hardware
// terminals at low speeds, which the line discipline paces anyway. Past the padding that starts
// at `c`, or null when none does.
const char* PastPadding(const char* c) {
  if (c[0] != '$' || c[1] != '<') return nullptr;
  const char* end = std::strchr(c, '>');
  return end != nullptr ? end + 1 : nullptr;
}

void AppendExpanded(PaintBuffer& buffer, const char* text) {
  for (const char* c = text; *c != '\0';) {
    if (const char* next = PastPadding(c)) {
      c = next;
      continue;
    }
    Append(buffer, std::string_view(c++, 1));
  }
}

size_t ExpandedLength(const char* text) {
  size_t length = 0;
  for (const char* c = text; *c != '\0';) {
    if (const char* next = PastPadding(c)) {
      c = next;
      continue;
    }
    ++c;
    ++length;
  }
  return length;
}

void AppendCapability(PaintBuffer& buffer, const Capability& capability) {
  if (capability.present) AppendExpanded(buffer, capability.c_str());
}

void AppendWithParameter(PaintBuffer& buffer, const Capability& capability, int value) {
  if (capability.present) AppendExpanded(buffer, ExpandCapability(capability, value));
}

void AppendAddress(const TerminalDescription& description, PaintBuffer& buffer, int row, int column) {
  AppendExpanded(buffer, ExpandCapability(description.cursorAddress, row, column));
}

// --- colours and glyphs ---------------------------------------------------------------------

// The PC palette order (blue before red) in the ANSI order terminals use.
constexpr std::array<int, 8> PcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The bright colours as the PC's display shows them, in ANSI order: dark grey, red, green,
// yellow, blue, magenta, cyan, white.
constexpr std::array<uint32_t, 8> BrightRgb = {0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                              0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// A red-green-blue value as a direct-colour terminal numbers it: each channel scaled to its bits.
int DirectColour(const TerminalDescription& description, uint32_t rgb) {
  int value = 0;
  for (int channel = 0; channel < 3; ++channel) {
    int bits = description.colourBits[static_cast<size_t>(channel)];
    uint32_t level = rgb >> (16 - 8 * channel) & 0xFF;
    value = value << bits | static_cast<int>(level * ((1u << bits) - 1) / 0xFF);
  }
  return value;
}

bool HasDirectColour(const TerminalDescription& description) { return description.colourBits[0] > 0; }

// 15 is bright white where the terminal has 16 colours, bold white where it has 8; without
// colours a light background shows in reverse video. A direct-colour terminal takes the first 8
// colours by number, as every other type does, and the bright ones as their red-green-blue values.
Style StyleOf(const TerminalDescription& description, uint8_t attribute) {
  Style style;
  int foreground = Foreground(attribute);
  if (description.colors >= 8) {
    style.foreground = PcToAnsi[foreground & 7];
    if (foreground >= 8) {
      if (HasDirectColour(description))
        style.foreground = DirectColour(description, BrightRgb[static_cast<size_t>(style.foreground)]);
      else if (description.colors >= 16)
        style.foreground += 8;
      else
        style.bold = true;
    }
    style.background = PcToAnsi[Background(attribute)];
  } else {
    style.bold = foreground >= 8 && description.bold.present;
    style.reverse = Background(attribute) != 0 && description.reverse.present;
  }
  return style;
}

// A glyph's bytes are constant texts, so that a glyph is cheap to make for every cell painted.
struct Glyph {
  std::string_view bytes;
  bool altCharset = false;
  bool reverse = false;  // the cell's colours swapped: a blank then shows as a solid block
  std::string_view View() const { return bytes; }
};

// Every byte value as a text of one character.
constexpr std::array<char, 256> SingleBytes = [] {
  std::array<char, 256> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}();

Glyph TextGlyph(std::string_view text, bool reverse = false) { return {text, false, reverse}; }

Glyph AltGlyph(char character) {
  return {std::string_view(&SingleBytes[static_cast<unsigned char>(character)], 1), true};
}

// Outside UTF-8 the five looks of the grid and legend must still differ: the medium shade as the
// line-drawing set's checker board where the terminal has one, plain ASCII for the others, and the
// cursor block as a blank in reverse video. The set's board of squares (h) is never used: it is
// a VT100's newline symbol, which tmux, GNU screen and xterm show as U+2424.
Glyph GlyphOf(const TerminalDescription& description, uint8_t code) {
  if (description.utf8 || code < 128 || code == GlyphBlank) return TextGlyph(GlyphUtf8(code));
  bool reverse = description.reverse.present;
  char checkerBoard = AltCharsetCharacter(description, 'a');
  switch (code) {
    case GlyphLightShade: return TextGlyph(".");
    case GlyphMediumShade: return checkerBoard ? AltGlyph(checkerBoard) : TextGlyph("o");
    case GlyphDarkShade: return TextGlyph("#");
    case GlyphFullBlock: return reverse ? TextGlyph(" ", true) : TextGlyph("@");
    default: return TextGlyph("?");
  }
}

// How the cell is drawn: its colours, swapped for a glyph shown in reverse video.
Style CellStyle(const TerminalDescription& description, const ScreenCell& cell, const Glyph& glyph) {
  Style style = StyleOf(description, cell.attribute);
  if (glyph.reverse) style.reverse = !style.reverse;
  // Without colours a blank on a light background is light grey, never bright.
  if (description.colors < 8 && IsBlankCode(cell.code)) style.bold = false;
  return style;
}

// Only a blank that is not shown in reverse video lets its foreground go unseen.
bool ShowsBackgroundOnly(const ScreenCell& cell, const Style& style) {
  return IsBlankCode(cell.code) && !style.reverse;
}

// --- what the terminal shows ----------------------------------------------------------------

// What a cell looks like: a blank shows only its background, so its foreground does not count.
constexpr uint32_t UnknownLook = 0xFFFFFFFF;

uint32_t LookOf(const ScreenCell& cell) {
  if (IsBlankCode(cell.code)) return 0x10000u | static_cast<uint32_t>(Background(cell.attribute));
  return static_cast<uint32_t>(cell.code) << 8 | cell.attribute;
}

int ViewRows(const TerminalScreen& screen) { return screen.rows < ScreenRows ? screen.rows : ScreenRows; }

// In 24 rows row 25's text (the help's "<Press Enter>") lies over row 24. Where it would touch
// or cover row 24's text it moves right, if it fits, so that one blank stays between the two.
int LastRowShift(const ScreenGrid& frame) {
  const ScreenRow& below = frame[ScreenRows - 1];
  int start = 0;
  while (start < ScreenColumns && IsBlankCode(below[start].code)) ++start;
  int above = RowTextLength(frame[SmallestRows - 1]);  // row 24's text ends before this column
  if (start == ScreenColumns || start > above) return 0;
  int shift = above + 1 - start;
  return RowTextLength(below) + shift <= ScreenColumns ? shift : 0;
}

// The frame as the terminal shows it: in 24 rows, row 25's text lies over row 24.
const ScreenCell& ViewCell(const TerminalScreen& screen, const ScreenGrid& frame, int row, int column) {
  if (row == ViewRows(screen) - 1 && row < ScreenRows - 1) {
    int from = column - screen.lastRowShift;
    if (from >= 0 && !IsBlankCode(frame[ScreenRows - 1][from].code)) return frame[ScreenRows - 1][from];
  }
  return frame[row][column];
}

// After the attributes were reset some terminals have also left the line-drawing set; in a UTF-8
// locale it is never entered.
void ForgetAltCharset(const TerminalDescription& description, TerminalScreen& screen) {
  screen.altCharset = description.utf8 ? 0 : -1;
}

void ResetStyle(const TerminalDescription& description, TerminalScreen& screen, PaintBuffer& buffer) {
  AppendCapability(buffer, description.resetAttributes);
  screen.style = Style{};
  screen.styleKnown = true;
  ForgetAltCharset(description, screen);
}

void SetStyle(const TerminalDescription& description, TerminalScreen& screen, const Style& wanted,
              PaintBuffer& buffer) {
  Style current = screen.style;
  if (!screen.styleKnown || (current.bold && !wanted.bold) || (current.reverse && !wanted.reverse)) {
    ResetStyle(description, screen, buffer);
    current = Style{};
  }
  if (wanted.bold && !current.bold) AppendCapability(buffer, description.bold);
  if (wanted.reverse && !current.reverse) AppendCapability(buffer, description.reverse);
  if (wanted.foreground != current.foreground && wanted.foreground >= 0)
    AppendWithParameter(buffer, description.foreground, wanted.foreground);
  if (wanted.background != current.background && wanted.background >= 0)
    AppendWithParameter(buffer, description.background, wanted.background);
  screen.style = wanted;
  screen.styleKnown = true;
}

// A blank shown by its background alone needs the right background only; the foreground in
// force can stay.
void SetStyleFor(const TerminalDescription& description, TerminalScreen& screen, const ScreenCell& cell,
                 const Glyph& glyph, PaintBuffer& buffer) {
  Style wanted = CellStyle(description, cell, glyph);
  if (ShowsBackgroundOnly(cell, wanted) && screen.styleKnown && !screen.style.reverse) {
    wanted.foreground = screen.style.foreground;
    wanted.bold = screen.style.bold;
  }
  if (!screen.styleKnown || !(wanted == screen.style)) SetStyle(description, screen, wanted, buffer);
}

bool StyleFits(const TerminalDescription& description, const TerminalScreen& screen, const ScreenCell& cell,
               const Glyph& glyph) {
  if (!screen.styleKnown) return false;
  Style wanted = CellStyle(description, cell, glyph);
  if (ShowsBackgroundOnly(cell, wanted))
    return wanted.background == screen.style.background && !screen.style.reverse;
  return wanted == screen.style;
}

void SetAltCharset(const TerminalDescription& description, TerminalScreen& screen, bool on, PaintBuffer& buffer) {
  if (screen.altCharset == (on ? 1 : 0)) return;
  AppendCapability(buffer, on ? description.enterAltCharset : description.leaveAltCharset);
  screen.altCharset = on ? 1 : 0;
}

void PutCell(const TerminalDescription& description, TerminalScreen& screen, const ScreenCell& cell,
             PaintBuffer& buffer) {
  Glyph glyph = GlyphOf(description, cell.code);
  SetStyleFor(description, screen, cell, glyph, buffer);
  SetAltCharset(description, screen, glyph.altCharset, buffer);
  Append(buffer, glyph.View());
}

// The bytes it takes to reach `column` on the cursor's row by writing the cells in between
// again, or a huge number when they cannot be written in the style in force.
size_t RewriteCost(const TerminalDescription& description, const TerminalScreen& screen, const ScreenGrid& frame,
                   int row, int column) {
  size_t cost = 0;
  for (int c = screen.cursorColumn; c < column; ++c) {
    const ScreenCell& cell = ViewCell(screen, frame, row, c);
    Glyph glyph = GlyphOf(description, cell.code);
    bool altFits = screen.altCharset == (glyph.altCharset ? 1 : 0);
    if (!StyleFits(description, screen, cell, glyph) || !altFits || screen.looks[row][c] != LookOf(cell))
      return SIZE_MAX;
    cost += glyph.bytes.size();
  }
  return cost;
}

// Moves the terminal's cursor by the cheapest of: rewriting the cells in between, cursor
// forward, or cursor address. (Each expansion overwrites terminfo's one buffer for it, so only
// lengths are kept; a single byte is as short as any move gets, and then none is expanded.)
void MoveTo(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame, int row,
            int column, PaintBuffer& buffer) {
  if (screen.cursorRow == row && screen.cursorColumn == column) return;
  if (screen.cursorRow == row && screen.cursorColumn >= 0 && screen.cursorColumn < column) {
    int gap = column - screen.cursorColumn;
    size_t rewrite = gap <= 8 ? RewriteCost(description, screen, frame, row, column) : SIZE_MAX;
    size_t forward = SIZE_MAX;
    size_t address = SIZE_MAX;
    if (rewrite > 1) {
      if (description.cursorForward.present)
        forward = ExpandedLength(ExpandCapability(description.cursorForward, gap));
      address = ExpandedLength(ExpandCapability(description.cursorAddress, row, column));
    }
    if (rewrite <= forward && rewrite <= address) {
      for (int c = screen.cursorColumn; c < column; ++c) PutCell(description, screen, ViewCell(screen, frame, row, c), buffer);
      screen.cursorColumn = column;
      return;
    }
    if (forward < address) {
      AppendWithParameter(buffer, description.cursorForward, gap);
      screen.cursorColumn = column;
      return;
    }
  }
  AppendAddress(description, buffer, row, column);
  screen.cursorRow = row;
  screen.cursorColumn = column;
}

bool CanInsert(const TerminalDescription& description) {
  return (description.enterInsert.present && description.leaveInsert.present) || description.insertCharacter.present ||
         description.insertCharacters.present;
}

// Writing the bottom right cell of a terminal that wraps at once would scroll it. So, as curses
// does, the cell is written with the automatic margins off for the moment, or else written one
// cell to the left and pushed into place by inserting that cell's own character before it.
// A terminal that can do neither keeps what the clear left there.
void PaintCornerCell(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                     int row, int column, PaintBuffer& buffer) {
  const ScreenCell& cell = ViewCell(screen, frame, row, column);
  if (description.leaveAutoMargin.present && description.enterAutoMargin.present) {
    MoveTo(description, screen, frame, row, column, buffer);
    AppendCapability(buffer, description.leaveAutoMargin);
    PutCell(description, screen, cell, buffer);
    AppendCapability(buffer, description.enterAutoMargin);
  } else if (column > 0 && CanInsert(description)) {
    MoveTo(description, screen, frame, row, column - 1, buffer);
    PutCell(description, screen, cell, buffer);
    AppendAddress(description, buffer, row, column - 1);
    bool insertMode = description.enterInsert.present && description.leaveInsert.present;
    if (insertMode)
      AppendCapability(buffer, description.enterInsert);
    else if (description.insertCharacter.present)
      AppendCapability(buffer, description.insertCharacter);
    else
      AppendWithParameter(buffer, description.insertCharacters, 1);
    PutCell(description, screen, ViewCell(screen, frame, row, column - 1), buffer);
    if (insertMode) AppendCapability(buffer, description.leaveInsert);
  } else {
    return;
  }
  screen.cursorRow = screen.cursorColumn = -1;  // at the margin, where terminals differ
}

bool IsWrappingCorner(const TerminalDescription& description, const TerminalScreen& screen, int row, int column) {
  return row == screen.rows - 1 && column == screen.columns - 1 && description.autoMargin &&
         !description.newlineGlitch;
}

void PaintCell(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame, int row,
               int column, PaintBuffer& buffer) {
  const ScreenCell& cell = ViewCell(screen, frame, row, column);
  screen.looks[row][column] = LookOf(cell);
  if (IsWrappingCorner(description, screen, row, column)) {
    PaintCornerCell(description, screen, frame, row, column, buffer);
    return;
  }
  MoveTo(description, screen, frame, row, column, buffer);
  PutCell(description, screen, cell, buffer);
  ++screen.cursorColumn;
  // At the right margin the terminals differ in where the cursor stays: ask again next time.
  if (screen.cursorColumn >= screen.columns) screen.cursorRow = screen.cursorColumn = -1;
}

// The first column from `column` on whose look differs from what the terminal shows, or
// ScreenColumns. Most of a frame after a key is unchanged: this loop is most of the painter's
// time, so it calls nothing that is not inlined.
int NextChange(const TerminalScreen& screen, const ScreenGrid& frame, int viewRows, int row, int column) {
  const std::array<uint32_t, ScreenColumns>& shown = screen.looks[row];
  if (viewRows < ScreenRows && row == viewRows - 1) {
    for (; column < ScreenColumns; ++column)
      if (shown[column] != LookOf(ViewCell(screen, frame, row, column))) break;
    return column;
  }
  const ScreenRow& cells = frame[row];
  for (; column < ScreenColumns; ++column)
    if (shown[column] != LookOf(cells[column])) break;
  return column;
}

void AppendClear(const TerminalDescription& description, TerminalScreen& screen, PaintBuffer& buffer) {
  if (description.clear.present) {
    AppendCapability(buffer, description.clear);
  } else {
    AppendAddress(description, buffer, 0, 0);
    AppendCapability(buffer, description.clearToScreenEnd);
  }
  screen.cursorRow = screen.cursorColumn = 0;
}

// Beyond the 80 x 25 screen the terminal is erased in its default colours, a line end and the
// rows below at a time, rather than written cell by cell.
void EraseBeyondScreen(const TerminalDescription& description, TerminalScreen& screen, PaintBuffer& buffer) {
  int viewRows = ViewRows(screen);
  bool wider = screen.columns > ScreenColumns && description.clearToLineEnd.present;
  bool taller = screen.rows > viewRows && description.clearToScreenEnd.present;
  if (!wider && !taller) return;
  ResetStyle(description, screen, buffer);
  if (wider) {
    for (int r = 0; r < viewRows; ++r) {
      AppendAddress(description, buffer, r, ScreenColumns);
      AppendCapability(buffer, description.clearToLineEnd);
    }
    screen.cursorRow = viewRows - 1;
    screen.cursorColumn = ScreenColumns;
  }
  if (taller) {
    AppendAddress(description, buffer, viewRows, 0);
    AppendCapability(buffer, description.clearToScreenEnd);
    screen.cursorRow = viewRows;
    screen.cursorColumn = 0;
  }
}

// Where the terminal erases in the background in force (bce), the clear fills the screen with
// the background of its bottom right cell (a blank on every screen of this program) and the
// rest of a larger terminal is erased again in the default colours. Elsewhere the clear is in
// the default colours and every cell is painted.
void ClearTerminal(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                   PaintBuffer& buffer) {
  int viewRows = ViewRows(screen);
  const ScreenCell& corner = ViewCell(screen, frame, viewRows - 1, ScreenColumns - 1);
  bool fillsWithColour = description.backColorErase && description.colors >= 8 && IsBlankCode(corner.code);
  if (fillsWithColour) {
    screen.styleKnown = false;
    SetStyle(description, screen, StyleOf(description, corner.attribute), buffer);
  } else {
    ResetStyle(description, screen, buffer);
  }
  AppendClear(description, screen, buffer);
  uint32_t look = fillsWithColour ? LookOf(corner) : UnknownLook;
  for (auto& row : screen.looks) row.fill(look);
  if (fillsWithColour) EraseBeyondScreen(description, screen, buffer);
  screen.known = true;
}

// A terminal that cannot hide its cursor shows it where the editor's cursor block is (the first
// full block of the screen: the grid lies above the legend's), not wherever the last cell
// written left it.
void ParkCursor(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                PaintBuffer& buffer) {
  int viewRows = ViewRows(screen);
  for (int r = 0; r < viewRows; ++r)
    for (int c = 0; c < ScreenColumns; ++c)
      if (ViewCell(screen, frame, r, c).code == GlyphFullBlock) {
        MoveTo(description, screen, frame, r, c, buffer);
        return;
      }
}

// Instead of a garbled screen: the size needed and the size there is.
void ShowSizeNotice(const TerminalDescription& description, TerminalScreen& screen, PaintBuffer& buffer) {
  ResetStyle(description, screen, buffer);
  AppendClear(description, screen, buffer);
  char line[64];
  Append(buffer, "qxedit");
  AppendAddress(description, buffer, 1, 0);
  int length = std::snprintf(line, sizeof line, "needs %d x %d,", SmallestColumns, SmallestRows);
  Append(buffer, std::string_view(line, static_cast<size_t>(length)));
  AppendAddress(description, buffer, 2, 0);
  length = std::snprintf(line, sizeof line, "has %d x %d.", screen.columns, screen.rows);
  Append(buffer, std::string_view(line, static_cast<size_t>(length)));
  screen.cursorRow = screen.cursorColumn = -1;
  screen.noticeShown = true;
  screen.known = false;
}

// The cells a clear would leave to paint: those that differ from what it fills the screen with.
// Each takes a byte at least, so a paint over a clear costs no fewer bytes than this.
int CellsAfterClear(const TerminalDescription& description, const TerminalScreen& screen, const ScreenGrid& frame) {
  int viewRows = ViewRows(screen);
  uint32_t cleared = UnknownLook;
  if (const ScreenCell& corner = ViewCell(screen, frame, viewRows - 1, ScreenColumns - 1);
      description.backColorErase && description.colors >= 8 && IsBlankCode(corner.code))
    cleared = LookOf(corner);
  int cells = 0;
  for (int r = 0; r < viewRows; ++r)
    for (int c = 0; c < ScreenColumns; ++c) cells += LookOf(ViewCell(screen, frame, r, c)) != cleared;
  return cells;
}

// The changed cells, painted over what the terminal shows, or over a clear when it does not know.
bool PaintChanges(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                  PaintBuffer& buffer) {
  if (!screen.known) {
    if (!HasRoom(buffer, ClearReserve)) return false;
    ClearTerminal(description, screen, frame, buffer);
  }
  int viewRows = ViewRows(screen);
  for (int r = 0; r < viewRows; ++r)
    for (int c = NextChange(screen, frame, viewRows, r, 0); c < ScreenColumns;
         c = NextChange(screen, frame, viewRows, r, c + 1)) {
      // The corner of a terminal that wraps at once takes two cells' bytes.
      if (!HasRoom(buffer, IsWrappingCorner(description, screen, r, c) ? 2 * CellReserve : CellReserve)) return false;
      PaintCell(description, screen, frame, r, c, buffer);
    }
  if (!description.hideCursor.present) {
    if (!HasRoom(buffer)) return false;
    ParkCursor(description, screen, frame, buffer);
  }
  return true;
}

// Below this many bytes a frame's changes are painted as they are: a clear would paint more.
constexpr size_t ClearWorthTrying = 2 * ScreenColumns;

// A frame that changes much of the screen (leaving the help, say) is painted both ways, the
// changes over what is shown and then everything over a clear, and the fewer bytes go out: they
// count on a slow link. The clear's paint depends on the frame and the terminal's size alone, so
// it starts from where the first left off; it goes behind the first in the buffer and is moved
// down if it wins. Where it does not fit there, the first stands.
bool PaintFewerBytes(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                     PaintBuffer& buffer) {
  size_t start = buffer.length;
  if (!PaintChanges(description, screen, frame, buffer)) return false;  // goes on in the next buffer
  size_t changesEnd = buffer.length;
  size_t changes = changesEnd - start;
  if (changes < ClearWorthTrying || changes <= static_cast<size_t>(CellsAfterClear(description, screen, frame)))
    return true;
  TerminalScreen afterChanges = screen;
  screen.known = false;
  if (PaintChanges(description, screen, frame, buffer) && buffer.length - changesEnd < changes) {
    std::memmove(buffer.bytes.data() + start, buffer.bytes.data() + changesEnd, buffer.length - changesEnd);
    buffer.length = start + (buffer.length - changesEnd);
    return true;
  }
  buffer.length = changesEnd;
  screen = afterChanges;
  return true;
}

}  // namespace

TerminalScreen UnknownTerminalScreen(int rows, int columns) {
  TerminalScreen screen;
  screen.rows = rows;
  screen.columns = columns;
  return screen;
}

bool PaintFrame(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                PaintBuffer& buffer) {
  if (screen.rows < SmallestRows || screen.columns < SmallestColumns) {
    if (screen.noticeShown) return true;
    if (!HasRoom(buffer)) return false;
    ShowSizeNotice(description, screen, buffer);
    return true;
  }
  screen.noticeShown = false;
  screen.lastRowShift = ViewRows(screen) < ScreenRows ? LastRowShift(frame) : 0;
  if (!screen.known) return PaintChanges(description, screen, frame, buffer);
  return PaintFewerBytes(description, screen, frame, buffer);
}

bool PaintFinalScreen(const TerminalDescription& description, TerminalScreen& screen, const ScreenGrid& frame,
                      FinalScreenProgress& progress, PaintBuffer& buffer) {
  if (progress.row == 0 && progress.column == 0) {
    screen.styleKnown = false;
    ForgetAltCharset(description, screen);
  }
  int rows = LastNonBlankRow(frame);
  for (; progress.row < rows; ++progress.row, progress.column = 0) {
    const ScreenRow& row = frame[progress.row];
    int length = RowTextLength(row);
    for (; progress.column < length; ++progress.column) {
      if (!HasRoom(buffer)) return false;
      PutCell(description, screen, row[progress.column], buffer);
    }
    if (!HasRoom(buffer)) return false;
    if (length > 0) {
      SetAltCharset(description, screen, false, buffer);
      AppendCapability(buffer, description.resetAttributes);
      screen.styleKnown = false;
    }
    Append(buffer, "\n");
  }
  return true;
}

// xterm's settings asked for in full-screen mode: the keys with Alt reported also where they
// would lose it (modifyOtherKeys 2); the keypad's digits with NumLock on sent as the application
// keypad's, Alt included, where xterm would send plain digits and drop the Alt (its numLock
// resource off, mode 1035); and the mouse wheel kept from turning into cursor keys in the
// alternate screen (alternateScroll, mode 1007). Each is given back on leaving: the user's own
// modifyOtherKeys, and modes 1035 and 1007 as they were (saved first).
constexpr std::string_view AskXtermKeys = "\033[>4;2m\033[?1035;1007s\033[?1035;1007l";
constexpr std::string_view GiveBackXtermKeys = "\033[>4m\033[?1035;1007r";

void AppendEnterFullScreen(const TerminalDescription& description, PaintBuffer& buffer) {
  AppendCapability(buffer, description.enterScreen);
  if (!description.utf8) AppendCapability(buffer, description.enableAltCharset);
  AppendCapability(buffer, description.hideCursor);
  // The keypad's application mode: its keys say they are the keypad's, Alt included.
  AppendCapability(buffer, description.keypadTransmit);
  if (description.xtermKeys) Append(buffer, AskXtermKeys);
}

void AppendLeaveFullScreen(const TerminalDescription& description, PaintBuffer& buffer) {
  if (description.xtermKeys) Append(buffer, GiveBackXtermKeys);
  AppendCapability(buffer, description.keypadLocal);
  if (!description.utf8) AppendCapability(buffer, description.leaveAltCharset);
  AppendCapability(buffer, description.resetAttributes);
  AppendCapability(buffer, description.showCursor);
  // Cleared before the normal screen comes back: invisible where the alternate screen works, and
  // a clean screen where there is none or it is switched off (GNU screen's default).
  TerminalScreen screen;
  AppendClear(description, screen, buffer);
  AppendCapability(buffer, description.leaveScreen);
}
