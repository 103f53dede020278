// The painter through a VT interpreter: after every frame of a sequence, each cell the terminal
// shows must look like the frame's cell (glyph, foreground where it shows, background), for
// several terminal descriptions, in and out of UTF-8, at 80 x 25, 80 x 24 and larger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/console_backend.h"
#include "terminal/painter.h"
#include "terminal/terminal_description.h"
#include "io/locale_charset.h"
#include "support/vt_interpreter.h"
#include "test_support.h"

namespace {

// --- what a user sees -----------------------------------------------------------------------

// A cell as it looks: a glyph drawn in `ink` on `paper` (PC colours). A blank has no ink, a full
// block is a blank of its ink's colour, and reverse video turns ░ into ▓ and a blank into █.
struct Seen {
  char32_t glyph;
  int ink;
  int paper;
  bool operator==(const Seen&) const = default;
};

std::string Describe(const Seen& seen) {
  return "U+" + std::to_string(static_cast<unsigned>(seen.glyph)) + " ink " + std::to_string(seen.ink) + " paper " +
         std::to_string(seen.paper);
}

constexpr char32_t Light = U'\u2591', Medium = U'\u2592', Dark = U'\u2593', Block = U'\u2588';

Seen Canonical(char32_t glyph, int ink, int paper, bool reverse) {
  if (reverse) {
    if (glyph == U' ') glyph = Block;
    else if (glyph == Block) glyph = U' ';
    else if (glyph == Light) glyph = Dark;
    else if (glyph == Dark) glyph = Light;
    else std::swap(ink, paper);
  }
  if (glyph == Block) return {U' ', -1, ink};
  if (glyph == U' ') return {U' ', -1, paper};
  if (glyph == Dark) return {Light, paper, ink};  // the same dots the other way round
  if (glyph == Medium && ink > paper) return {Medium, paper, ink};
  return {glyph, ink, paper};
}

// A direct colour counts as the PC colour the display shows in that red, green and blue; the
// palette's first 16 as themselves.
int AnsiToPc(int colour) {
  constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (colour >= VtRgb) {
    constexpr int bright[8] = {0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int pc = 0; pc < 8; ++pc)
      if (bright[pc] == (colour & 0xFFFFFF)) return pc + 8;
    return -100 - (colour & 0xFFFFFF);  // no colour of the PC's
  }
  if (colour > 15) return -100 - colour;
  return map[colour & 7] | (colour & 8);
}

// Default colours: light grey on black. Bold brightens the foreground.
Seen SeenOf(const VtCell& cell) {
  int ink = cell.foreground < 0 ? 7 : cell.foreground;
  int paper = cell.background < 0 ? 0 : cell.background;
  if (cell.bold && ink < 8) ink += 8;
  return Canonical(cell.glyph, AnsiToPc(ink), AnsiToPc(paper), cell.reverse);
}

char32_t UnicodeOf(uint8_t code) {
  switch (code) {
    case 0: case 255: return U' ';
    case 176: return Light;
    case 177: return Medium;
    case 178: return Dark;
    case 219: return Block;
    default: return code;
  }
}

// The plain ASCII stand-ins outside UTF-8: always for the light and dark shades (the set's board
// of squares, 'h', is a newline symbol in tmux, GNU screen and xterm), for the medium shade where
// the terminal lacks the checker board.
char32_t StandIn(uint8_t code) {
  switch (code) {
    case 176: return U'.';
    case 177: return U'o';
    case 178: return U'#';
    default: return 0;
  }
}

bool NeedsStandIn(const TerminalDescription& description, uint8_t code) {
  if (description.utf8) return false;
  if (code == 176 || code == 178) return true;
  if (code == 177) return AltCharsetCharacter(description, 'a') == 0;
  return false;
}

Seen ExpectedOf(const TerminalDescription& description, const ScreenCell& cell) {
  char32_t glyph = NeedsStandIn(description, cell.code) ? StandIn(cell.code) : UnicodeOf(cell.code);
  return Canonical(glyph, Foreground(cell.attribute), Background(cell.attribute), false);
}

// --- the terminals --------------------------------------------------------------------------

struct Terminal {
  const char* name;  // nullptr: the built-in description
  bool utf8;
};

TerminalDescription DescriptionOf(const Terminal& terminal) {
  TerminalDescription description = terminal.name ? DescribeTerminal(terminal.name) : BuiltInDescription();
  description.utf8 = terminal.utf8;
  return description;
}

std::string NameOf(const Terminal& terminal) {
  return std::string(terminal.name ? terminal.name : "built-in") + (terminal.utf8 ? " UTF-8" : " C");
}

VtSettings SettingsFor(const TerminalDescription& description, int rows, int columns) {
  VtSettings settings;
  settings.rows = rows;
  settings.columns = columns;
  settings.utf8 = description.utf8;
  settings.backColorErase = description.backColorErase;
  settings.newlineGlitch = description.newlineGlitch;
  settings.altCharsetPairs = description.altCharsetPairs.c_str();
  return settings;
}

// A terminal as the painter finds it: full-screen mode entered over a screen of leftovers.
struct PaintedTerminal {
  PaintedTerminal(const TerminalDescription& d, int rows, int columns)
      : description(d), vt(SettingsFor(d, rows, columns)), screen(UnknownTerminalScreen(rows, columns)) {
    std::string leftovers = "\033[1;33;41m";
    for (int i = 0; i < rows * columns; ++i) leftovers += static_cast<char>('A' + i % 26);
    vt.Feed(leftovers + "\033[m\033[H");
    PaintBuffer buffer;
    AppendEnterFullScreen(description, buffer);
    vt.Feed(buffer.View());
  }

  // Paints, starting `used` bytes into the buffer, so that a paint may have to go on in the
  // next buffer. Gives the bytes painted.
  size_t Paint(const ScreenGrid& frame, size_t used = 0) {
    for (size_t bytes = 0;;) {
      PaintBuffer buffer;
      buffer.length = used;
      bool done = PaintFrame(description, screen, frame, buffer);
      vt.Feed(buffer.View().substr(used));
      bytes += buffer.length - used;
      used = 0;
      if (done) return bytes;
    }
  }

  TerminalDescription description;
  VtInterpreter vt;
  TerminalScreen screen;
};

// The frame as a terminal of `rows` shows it: with 24, row 25's text lies over row 24, moved
// right to leave a blank after row 24's text where it fits.
const ScreenCell& ViewOf(const ScreenGrid& frame, int rows, int row, int column) {
  if (rows == ScreenRows || row != rows - 1) return frame[row][column];
  const ScreenRow& text = frame[ScreenRows - 1];
  int first = 0, last = ScreenColumns - 1, above = ScreenColumns - 1;
  while (first < ScreenColumns && IsBlankCode(text[first].code)) ++first;
  while (last >= 0 && IsBlankCode(text[last].code)) --last;
  while (above >= 0 && IsBlankCode(frame[rows - 1][above].code)) --above;
  // Row 25's text starts at above + 2 at the earliest: one blank after row 24's last character.
  bool moves = first < ScreenColumns && first < above + 2 && last + above + 2 - first < ScreenColumns;
  int shift = moves ? above + 2 - first : 0;
  int from = column - shift;
  return from >= 0 && from < ScreenColumns && !IsBlankCode(text[from].code) ? text[from] : frame[row][column];
}

// Empty when the terminal shows the frame; else the first differing cell.
std::string Mismatch(const PaintedTerminal& terminal, const ScreenGrid& frame) {
  if (!terminal.vt.unknown.empty()) return "not understood: " + terminal.vt.unknown.front();
  int rows = std::min(terminal.screen.rows, ScreenRows);
  // A terminal that wraps at once scrolls when its bottom right cell is written. Unless it can
  // switch its margins off or insert a character, that cell keeps what the clear left, and
  // nothing else may move.
  const TerminalDescription& d = terminal.description;
  bool marginsOff = d.leaveAutoMargin.present && d.enterAutoMargin.present;
  bool inserts = (d.enterInsert.present && d.leaveInsert.present) || d.insertCharacter.present ||
                 d.insertCharacters.present;
  bool cornerUnwritable = d.autoMargin && !d.newlineGlitch && !marginsOff && !inserts;
  for (int r = 0; r < terminal.screen.rows; ++r)
    for (int c = 0; c < terminal.screen.columns; ++c) {
      if (cornerUnwritable && r == terminal.screen.rows - 1 && c == terminal.screen.columns - 1) continue;
      Seen seen = SeenOf(terminal.vt.Cell(r, c));
      Seen expected = r < rows && c < ScreenColumns ? ExpectedOf(terminal.description, ViewOf(frame, rows, r, c))
                                                    : Seen{U' ', -1, 0};  // erased to the default
      if (!(seen == expected))
        return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": shows " + Describe(seen) +
               ", frame has " + Describe(expected);
    }
  return "";
}

// --- the frames -----------------------------------------------------------------------------

class RecordingBackend : public TestBackend {
 public:
  void PresentFrame(const ScreenGrid& screen) override {
    TestBackend::PresentFrame(screen);
    frames.push_back(screen);
  }
  std::vector<ScreenGrid> frames;
};

// The editor's own frames: start, moves, edits, level changes, the help and back.
std::vector<ScreenGrid> EditorFrames() {
  RecordingBackend backend;
  backend.QueueKeys({0, 77, ' ', ' ', 's', 'd', 'f', '3', '6', '=', '=', 'h', 'q', '\r', '7', 0, 75, '-', 22, '5', 0, 80});
  backend.QueueKeys({27});
  RunProgramWith(backend);
  return backend.frames;
}

ScreenCell& At(ScreenGrid& frame, int column, int row) { return frame[row - 1][column - 1]; }

// Small changes a lazy painter gets wrong, each on top of the last.
std::vector<ScreenGrid> SubtleFrames(const ScreenGrid& start) {
  std::vector<ScreenGrid> frames;
  ScreenGrid frame = start;
  At(frame, 60, 20).attribute = 0x0F;  // a blank turns from light grey to black
  frames.push_back(frame);
  At(frame, 60, 20).attribute = 0x7F;  // and back, its foreground changed too
  frames.push_back(frame);
  At(frame, 6, 8) = {176, 0x0F};  // light shade becomes medium, then dark, then a block
  frames.push_back(frame);
  At(frame, 6, 8).code = 177;
  frames.push_back(frame);
  At(frame, 6, 8).code = 178;
  frames.push_back(frame);
  At(frame, 6, 8).code = 219;
  frames.push_back(frame);
  At(frame, 6, 8).code = 255;
  frames.push_back(frame);
  At(frame, 40, 25) = {'X', 0x70};  // row 25 text, which a 24-row terminal shows on row 24
  frames.push_back(frame);
  At(frame, 80, 24) = {'Y', 0x0F};  // the last column: the cursor is then at the margin
  At(frame, 1, 23) = {'Z', 0x0F};
  frames.push_back(frame);
  return frames;
}

// Random cells in random colours; on a terminal without colours only the pairs the editor writes
// text in.
std::vector<ScreenGrid> RandomFrames(bool coloured, int count) {
  std::mt19937 random(7);
  constexpr uint8_t codes[] = {' ', 255, 176, 177, 178, 219, 'A', 'q', '0', 'h', 'a', '$'};
  constexpr uint8_t monoAttributes[] = {0x70, 0x0F, 0x07};
  std::vector<ScreenGrid> frames;
  ScreenGrid frame{};
  for (auto& row : frame) row.fill({' ', 0x70});
  for (int i = 0; i < count; ++i) {
    for (int changes = 0; changes < 300; ++changes) {
      ScreenCell& cell = frame[random() % ScreenRows][random() % ScreenColumns];
      cell.code = codes[random() % std::size(codes)];
      cell.attribute = coloured ? static_cast<uint8_t>(random() & 0x7F) : monoAttributes[random() % std::size(monoAttributes)];
    }
    frame[ScreenRows - 1][ScreenColumns - 1] = {' ', 0x70};  // the corner, blank as on every screen
    frames.push_back(frame);
  }
  return frames;
}

const Terminal Terminals[] = {
    {"xterm-256color", true}, {"xterm-256color", false}, {"xterm", true},           {"xterm", false},
    {"screen", true},         {"screen", false},         {"linux", true},           {"linux", false},
    {"vt100", true},          {"vt100", false},          {"vt100-wrap", false},     {nullptr, true},
    {nullptr, false},         {"xterm-direct", true},    {"xterm-direct", false},   {"xterm-direct256", true},
    {"qxtest-rgb-number", false}, {"qxtest-long-cup", true}, {"ansi", true},  {"ansi", false},
    {"cygwin", true},         {"cygwin", false},         {"qxtest-ich1", false},
};

struct Size {
  int rows;
  int columns;
};

void ExpectSequenceShown(const Terminal& terminal, Size size, const std::vector<ScreenGrid>& frames, size_t used = 0) {
  TerminalDescription description = DescriptionOf(terminal);
  ASSERT_TRUE(terminal.name == nullptr || description.source == DescriptionSource::Terminfo)
      << NameOf(terminal) << ": no terminfo entry";
  PaintedTerminal painted(description, size.rows, size.columns);
  for (size_t i = 0; i < frames.size(); ++i) {
    painted.Paint(frames[i], used);
    std::string mismatch = Mismatch(painted, frames[i]);
    ASSERT_EQ(mismatch, "") << NameOf(terminal) << " at " << size.columns << " x " << size.rows << ", frame " << i;
  }
}

TEST(Painter, EveryFrameOfTheEditorShowsExactly) {
  std::vector<ScreenGrid> frames = EditorFrames();
  ASSERT_GT(frames.size(), 15u);
  for (const Terminal& terminal : Terminals)
    for (Size size : {Size{25, 80}, Size{24, 80}, Size{30, 100}}) ExpectSequenceShown(terminal, size, frames);
}

TEST(Painter, SmallChangesShow) {
  std::vector<ScreenGrid> frames = SubtleFrames(EditorFrames().front());
  for (const Terminal& terminal : Terminals)
    for (Size size : {Size{25, 80}, Size{24, 80}, Size{26, 81}}) ExpectSequenceShown(terminal, size, frames);
}

TEST(Painter, RandomFramesShowExactly) {
  for (const Terminal& terminal : Terminals) {
    bool coloured = DescriptionOf(terminal).colors >= 8;
    ExpectSequenceShown(terminal, {25, 80}, RandomFrames(coloured, 12));
  }
}

TEST(Painter, APaintThatFillsTheBufferGoesOnInTheNext) {
  std::vector<ScreenGrid> frames = RandomFrames(true, 4);
  std::vector<ScreenGrid> editor = EditorFrames();
  frames.insert(frames.end(), editor.begin(), editor.end());
  for (size_t used : {PaintBuffer{}.bytes.size() - 2100, PaintBuffer{}.bytes.size() - 20000})
    ExpectSequenceShown({"xterm-256color", false}, {25, 80}, frames, used);
}

// A frame that changes most of the screen goes out over a clear where that costs fewer bytes:
// leaving the help costs no more than the first screen, whose cells are painted over a clear.
TEST(Painter, LeavingTheHelpCostsNoMoreThanTheFirstScreen) {
  RecordingBackend backend;
  backend.QueueKeys({'h', '\r', 27});
  RunProgramWith(backend);
  ASSERT_GE(backend.frames.size(), 3u);
  const ScreenGrid &first = backend.frames[0], &help = backend.frames[1], &back = backend.frames[2];
  for (const Terminal& terminal : Terminals)
    for (Size size : {Size{25, 80}, Size{24, 80}, Size{30, 100}}) {
      SCOPED_TRACE(NameOf(terminal) + " at " + std::to_string(size.columns) + " x " + std::to_string(size.rows));
      PaintedTerminal painted(DescriptionOf(terminal), size.rows, size.columns);
      size_t firstBytes = painted.Paint(first);
      painted.Paint(help);
      EXPECT_EQ(Mismatch(painted, help), "");
      size_t leaveBytes = painted.Paint(back);
      EXPECT_EQ(Mismatch(painted, back), "");
      EXPECT_LE(leaveBytes, firstBytes);
    }
}

// Between two changes of a row the painter moves by the shortest way: further than a rewrite
// pays for, the cursor forward of the terminal ("29 right") is shorter than an address.
TEST(Painter, AJumpAlongARowTakesTheShortestMove) {
  for (const char* name : {"xterm-256color", "screen", "linux"}) {
    SCOPED_TRACE(name);
    TerminalDescription description = DescriptionOf({name, true});
    PaintedTerminal painted(description, 25, 80);
    ScreenGrid frame = EditorFrames().front();
    painted.Paint(frame);
    frame[15][9] = {'X', 0x70};
    frame[15][39] = {'X', 0x70};
    PaintBuffer buffer;
    ASSERT_TRUE(PaintFrame(description, painted.screen, frame, buffer));
    std::string bytes(buffer.View());
    painted.vt.Feed(bytes);
    EXPECT_EQ(Mismatch(painted, frame), "");
    EXPECT_NE(bytes.find("X\x1b[29CX"), std::string::npos) << testing::PrintToString(bytes);
  }
}

// A terminal that wraps at once and erases in its default colours still shows the frame's
// bottom right cell: written with the margins off for a moment, or written beside it and pushed
// there by inserting the cell before it, each terminal its own way.
TEST(Painter, TheBottomRightCellOfATerminalThatWrapsAtOnceIsPainted) {
  struct Case {
    Terminal terminal;
    std::string way;  // the bytes that write the cell
  } cases[] = {
      {{"ansi", true}, "\033[1@"},        {{"ansi", false}, "\033[1@"},   {{"cygwin", true}, "\033[4h"},
      {{"qxtest-ich1", false}, "\033[@"}, {{"vt100-wrap", false}, "\033[?7l"},
  };
  ScreenGrid frame = EditorFrames().front();
  for (const Case& c : cases)
    for (Size size : {Size{25, 80}, Size{24, 80}}) {
      SCOPED_TRACE(NameOf(c.terminal) + " in " + std::to_string(size.rows) + " rows");
      TerminalDescription description = DescriptionOf(c.terminal);
      ASSERT_TRUE(description.autoMargin && !description.newlineGlitch && !description.backColorErase);
      PaintedTerminal painted(description, size.rows, size.columns);
      PaintBuffer buffer;
      ASSERT_TRUE(PaintFrame(description, painted.screen, frame, buffer));
      std::string bytes(buffer.View());
      painted.vt.Feed(bytes);
      EXPECT_NE(bytes.find(c.way), std::string::npos) << testing::PrintToString(bytes);
      EXPECT_EQ(Mismatch(painted, frame), "");
      const ScreenCell& corner = ViewOf(frame, size.rows, size.rows - 1, ScreenColumns - 1);
      ASSERT_EQ(Background(corner.attribute), 7);  // light grey, as every screen of the editor has it
      EXPECT_EQ(SeenOf(painted.vt.Cell(size.rows - 1, ScreenColumns - 1)), (Seen{U' ', -1, 7}));
      EXPECT_EQ(painted.vt.Cell(0, 26).glyph, U'-') << "the screen scrolled";
    }
}

// Empty, normal, unbreakable, bonus and the cursor block look different everywhere.
TEST(Painter, TheFiveLooksDifferInEveryTerminalAndLocale) {
  ScreenGrid legend = EditorFrames().front();
  for (const Terminal& terminal : Terminals) {
    TerminalDescription description = DescriptionOf(terminal);
    PaintedTerminal painted(description, 25, 80);
    painted.Paint(legend);
    std::vector<Seen> looks;
    for (int row : {15, 17, 19, 21, 23}) {
      for (int column = 2; column <= 4; ++column)
        EXPECT_EQ(SeenOf(painted.vt.Cell(row - 1, column - 1)), SeenOf(painted.vt.Cell(row - 1, 1)));
      looks.push_back(SeenOf(painted.vt.Cell(row - 1, 1)));
    }
    for (size_t a = 0; a < looks.size(); ++a)
      for (size_t b = a + 1; b < looks.size(); ++b)
        EXPECT_FALSE(looks[a] == looks[b]) << NameOf(terminal) << ": legend rows " << 15 + 2 * a << " and "
                                           << 15 + 2 * b << " both show " << Describe(looks[a]);
  }
}

TEST(Painter, ATooSmallTerminalGetsTheNoticeAndThenTheScreen) {
  ScreenGrid frame = EditorFrames().front();
  TerminalDescription description = DescriptionOf({"xterm-256color", true});
  PaintedTerminal painted(description, 25, 80);
  painted.screen = UnknownTerminalScreen(23, 80);
  painted.Paint(frame);
  std::u32string row2;
  for (int c = 0; c < 14; ++c) row2 += painted.vt.Cell(1, c).glyph;
  EXPECT_EQ(row2, U"needs 80 x 24,");
  painted.screen = UnknownTerminalScreen(25, 80);
  painted.Paint(frame);
  EXPECT_EQ(Mismatch(painted, frame), "");
}

// What comes after the run starts at column 1 of a clean screen where there is no alternate
// screen; the final screen is then printed from the top, in its colours.
TEST(Painter, LeavingWithoutAnAlternateScreenLeavesItClean) {
  ScreenGrid frame = EditorFrames().front();
  for (const Terminal& terminal : {Terminal{"vt100", false}, Terminal{"linux", true}}) {
    TerminalDescription description = DescriptionOf(terminal);
    ASSERT_FALSE(description.enterScreen.present) << NameOf(terminal);
    PaintedTerminal painted(description, 25, 80);
    painted.Paint(frame);
    PaintBuffer buffer;
    AppendLeaveFullScreen(description, buffer);
    painted.vt.Feed(buffer.View());
    EXPECT_EQ(painted.vt.CursorRow(), 0);
    EXPECT_EQ(painted.vt.CursorColumn(), 0);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) ASSERT_EQ(SeenOf(painted.vt.Cell(r, c)), (Seen{U' ', -1, 0})) << r << "," << c;

    ScreenGrid farewell{};
    for (auto& row : farewell) row.fill({' ', 0x0F});
    for (int c = 0; c < 6; ++c) farewell[1][c] = {static_cast<uint8_t>("Thanks"[c]), 0x0F};
    farewell[1][7] = {176, 0x0F};
    FinalScreenProgress progress;
    buffer.length = 0;
    ASSERT_TRUE(PaintFinalScreen(description, painted.screen, farewell, progress, buffer));
    std::string bytes;  // the terminal's modes are back: a line end arrives as CR LF
    for (char c : buffer.View()) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    painted.vt.Feed(bytes);
    EXPECT_EQ(painted.vt.CursorRow(), 2);
    EXPECT_EQ(painted.vt.CursorColumn(), 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(SeenOf(painted.vt.Cell(1, c)), ExpectedOf(description, farewell[1][c])) << c;
  }
}

// Each entry is drawn, or refused with what it lacks; only a missing entry gets the built-in one.
TEST(TerminalDescription, EntriesAreDrawnOrRefusedForTheirTrueReason) {
  struct Case {
    const char* name;
    DescriptionSource source;
    const char* reason;  // a part of the refusal
  } cases[] = {
      {"vt100", DescriptionSource::Terminfo, ""},
      {"xterm-direct256", DescriptionSource::Terminfo, ""},  // a setaf of 138 bytes
      {"qxtest-long-cup", DescriptionSource::Terminfo, ""},  // a cup of 300 bytes
      {"dumb", DescriptionSource::Unusable, "no cursor addressing (cup)"},
      {"unknown", DescriptionSource::Unusable, "generic type (terminfo's gn flag)"},
      {"network", DescriptionSource::Unusable, "generic type"},
      {"dialup", DescriptionSource::Unusable, "generic type"},
      {"lpr", DescriptionSource::Unusable, "hardcopy terminal (terminfo's hc flag): it prints on paper and cannot place"},
      {"tty33", DescriptionSource::Unusable, "hardcopy terminal"},
      {"qxtest-overlong-cup", DescriptionSource::Unusable, "has a cup that is 616 bytes, more than the 511 qxedit takes"},
      {"kitty-unknown-xyz", DescriptionSource::BuiltIn, ""},
      {"", DescriptionSource::BuiltIn, ""},
  };
  for (const Case& c : cases) {
    TerminalDescription description = DescribeTerminal(c.name);
    EXPECT_EQ(description.source, c.source) << c.name;
    EXPECT_NE(std::string(description.refusal.data()).find(c.reason), std::string::npos)
        << c.name << ": " << description.refusal.data();
  }
  TerminalDescription missing = DescribeTerminal("kitty-unknown-xyz");
  EXPECT_EQ(missing.builtInReason, BuiltInReason::NoEntry);
  EXPECT_STREQ(missing.name.data(), "kitty-unknown-xyz");
  EXPECT_TRUE(missing.cursorAddress.present && missing.enterScreen.present && missing.hideCursor.present);
  EXPECT_EQ(DescribeTerminal("").builtInReason, BuiltInReason::NoTerm);
}

// Direct colour as terminfo says it: RGB as a flag, as a number of bits, or 2^24 colours alone.
TEST(TerminalDescription, DirectColourEntriesAreKnownAsSuch) {
  for (const char* name : {"xterm-direct", "xterm-direct256", "qxtest-rgb-number"})
    EXPECT_EQ(DescribeTerminal(name).colourBits, (std::array<int, 3>{8, 8, 8})) << name;
  for (const char* name : {"xterm-256color", "xterm", "linux", "vt100"})
    EXPECT_EQ(DescribeTerminal(name).colourBits, (std::array<int, 3>{})) << name;
}

// xterm's key reports, its keypad's digits with NumLock and alternateScroll are asked for in
// full-screen mode and given back as they were; the keypad's application mode wherever the entry
// has it.
TEST(Painter, FullScreenModeAsksForTheKeysAndGivesEverythingBack) {
  struct Case {
    Terminal terminal;
    bool xterm;
  } cases[] = {{{"xterm-256color", true}, true}, {{"xterm-direct", false}, true}, {{nullptr, true}, true},
               {{"vt100", false}, false}, {{"screen", true}, false}};
  for (const Case& c : cases) {
    TerminalDescription description = DescriptionOf(c.terminal);
    VtInterpreter vt(SettingsFor(description, 25, 80));
    vt.Feed("\033[?1007h\033[?1035h");  // alternateScroll on, as some terminals have it; xterm's numLock
    PaintBuffer buffer;
    AppendEnterFullScreen(description, buffer);
    vt.Feed(buffer.View());
    EXPECT_EQ(vt.applicationKeypad, description.keypadTransmit.present) << NameOf(c.terminal);
    EXPECT_EQ(vt.modifyOtherKeys, c.xterm ? 2 : 0) << NameOf(c.terminal);
    EXPECT_EQ(vt.privateModes[1007], !c.xterm) << NameOf(c.terminal);
    EXPECT_EQ(vt.privateModes[1035], !c.xterm) << NameOf(c.terminal);
    buffer.length = 0;
    AppendLeaveFullScreen(description, buffer);
    vt.Feed(buffer.View());
    EXPECT_FALSE(vt.applicationKeypad) << NameOf(c.terminal);
    EXPECT_EQ(vt.modifyOtherKeys, 0) << NameOf(c.terminal);
    EXPECT_TRUE(vt.privateModes[1007]) << NameOf(c.terminal);
    EXPECT_TRUE(vt.privateModes[1035]) << NameOf(c.terminal);
    EXPECT_TRUE(vt.unknown.empty()) << NameOf(c.terminal) << ": " << vt.unknown.front();
  }
}

// A terminal that cannot hide its cursor shows it on the cursor block after every frame.
TEST(Painter, WithoutCivisTheCursorSitsOnTheCursorBlock) {
  std::vector<ScreenGrid> frames = EditorFrames();
  for (const Terminal& terminal : {Terminal{"vt100", false}, Terminal{"vt100", true}}) {
    TerminalDescription description = DescriptionOf(terminal);
    ASSERT_FALSE(description.hideCursor.present);
    for (Size size : {Size{25, 80}, Size{24, 80}}) {
      PaintedTerminal painted(description, size.rows, size.columns);
      int checked = 0;
      for (size_t i = 0; i < frames.size(); ++i) {
        painted.Paint(frames[i]);
        for (int r = 0; r < 13; ++r)
          for (int c = 0; c < ScreenColumns; ++c)
            if (frames[i][r][c].code == GlyphFullBlock && !(r == 0 && c == 0)) {
              EXPECT_EQ(painted.vt.CursorRow() * 100 + painted.vt.CursorColumn(), r * 100 + c)
                  << NameOf(terminal) << " frame " << i;
              ++checked;
              r = 13;
              break;
            }
      }
      EXPECT_GT(checked, 10);
    }
  }
}

TEST(TerminalDescription, TheCharsetInTheLocaleNameDecides) {
  for (const char* name : {"en_US.UTF-8", "de_DE.utf8", "C.UTF-8", "sr_RS.UTF-8@latin"})
    EXPECT_TRUE(LocaleNameIsUtf8(name)) << name;
  for (const char* name : {"C", "POSIX", "en_US", "en_US.ISO-8859-1", "ja_JP.eucJP", "", "x.UTF-8-extra"})
    EXPECT_FALSE(LocaleNameIsUtf8(name)) << name;
}

// A locale the C library cannot load is judged by its name; one it can load by its charset.
TEST(TerminalDescription, AMissingLocaleIsJudgedByItsName) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"LC_ALL", "", false}, {"LC_CTYPE", "", false}, {"LANG", "", false}};
  for (Saved& variable : saved)
    if (const char* value = std::getenv(variable.name)) variable.value = value, variable.set = true;
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "xx_NOWHERE.UTF-8", true},  {nullptr, nullptr, "xx_NOWHERE.ISO-8859-1", false},
      {"", "xx_NOWHERE.utf8", "C", true},            {"xx_NOWHERE", nullptr, "xx_NOWHERE.UTF-8", false},
      {nullptr, nullptr, "C", false},                {"C.UTF-8", nullptr, nullptr, true},
      // The first set variable decides, whether its name or the loaded locale says so.
      {"C", nullptr, "C.UTF-8", false},              {nullptr, "C.UTF-8", "C", true},
      {"POSIX", "C.UTF-8", "C.UTF-8", false},
  };
  for (const Case& c : cases) {
    const char* values[] = {c.lcAll, c.lcCtype, c.lang};
    for (int i = 0; i < 3; ++i)
      values[i] ? setenv(saved[i].name, values[i], 1) : unsetenv(saved[i].name);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
                                      << (c.lang ? c.lang : "-");
  }
  for (const Saved& variable : saved)
    variable.set ? setenv(variable.name, variable.value.c_str(), 1) : unsetenv(variable.name);
}

}  // namespace
