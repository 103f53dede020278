// The terminal backend: the 80 x 25 screen in a real terminal, keys as a PC keyboard gives them.
//
// ncurses supplies the terminal's description (terminfo) and the resize event; the painting is
// our own: only cells that differ from what the terminal shows are written, attributes carry
// over from frame to frame, and the terminal's cursor is hidden and left wherever the last write
// put it (the cursor block shows the position). Full-screen mode begins at the first key wait.
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console_backend.h"
#include "console/key_decoder.h"
#include "console/terminal_state.h"

namespace {

// --- terminal description -------------------------------------------------------------------

// A terminfo string, copied: ncurses may replace its own terminal record when full-screen mode
// begins.
struct Capability {
  std::array<char, 128> text{};
  bool present = false;
  const char* c_str() const { return text.data(); }
};

Capability TakeString(const char* name) {
  Capability capability;
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return capability;
  size_t length = std::strlen(value);
  if (length >= capability.text.size()) return capability;
  std::memcpy(capability.text.data(), value, length + 1);
  capability.present = true;
  return capability;
}

struct TerminalDescription {
  Capability enterScreen, leaveScreen, hideCursor, showCursor, clear, resetAttributes;
  Capability bold, reverse, enterAltCharset, leaveAltCharset;
  Capability cursorAddress, cursorForward, foreground, background;
  Capability altCharsetPairs;
  int colors = 0;
  bool backColorErase = false;
  bool autoMargin = false;
  bool newlineGlitch = false;
  bool utf8 = false;
};

TerminalDescription terminal;

// The description read at start; freed once ncurses has made its own for full-screen mode.
TERMINAL* startDescription = nullptr;

bool DescribeTerminal() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  startDescription = cur_term;
  terminal.cursorAddress = TakeString("cup");
  if (!terminal.cursorAddress.present) return false;  // no way to place text: use the stream
  terminal.enterScreen = TakeString("smcup");
  terminal.leaveScreen = TakeString("rmcup");
  terminal.hideCursor = TakeString("civis");
  terminal.showCursor = TakeString("cnorm");
  terminal.clear = TakeString("clear");
  terminal.resetAttributes = TakeString("sgr0");
  terminal.bold = TakeString("bold");
  terminal.reverse = TakeString("rev");
  terminal.enterAltCharset = TakeString("smacs");
  terminal.leaveAltCharset = TakeString("rmacs");
  terminal.cursorForward = TakeString("cuf");
  terminal.foreground = TakeString("setaf");
  terminal.background = TakeString("setab");
  terminal.altCharsetPairs = TakeString("acsc");
  terminal.colors = terminal.foreground.present && terminal.background.present ? tigetnum("colors") : 0;
  terminal.backColorErase = tigetflag("bce") > 0;
  terminal.autoMargin = tigetflag("am") > 0;
  terminal.newlineGlitch = tigetflag("xenl") > 0;
  return true;
}

bool LocaleIsUtf8() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

// The user's ESCDELAY (milliseconds), as ncurses programs honour it; else our short default.
int EscapeDelay() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return DefaultEscapeDelay;
  char* end = nullptr;
  long delay = std::strtol(value, &end, 10);
  if (*end != '\0' || delay < 0 || delay > 60000) return DefaultEscapeDelay;
  return static_cast<int>(delay);
}

// --- output ---------------------------------------------------------------------------------

std::array<char, 8192> output;
size_t outputLength = 0;
bool terminalGone = false;

void Flush() {
  size_t done = 0;
  while (done < outputLength && !terminalGone) {
    ssize_t n = write(STDOUT_FILENO, output.data() + done, outputLength - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      terminalGone = true;  // a vanished terminal: the next key read ends the run
      break;
    }
    done += static_cast<size_t>(n);
  }
  outputLength = 0;
}

int PutByte(int byte) {
  if (outputLength == output.size()) Flush();
  output[outputLength++] = static_cast<char>(byte);
  return byte;
}

void Put(std::string_view bytes) {
  for (char c : bytes) PutByte(static_cast<unsigned char>(c));
}

void PutCapability(const Capability& capability) {
  if (capability.present) tputs(capability.c_str(), 1, PutByte);
}

void PutWithParameter(const Capability& capability, int value) {
  tputs(tiparm(capability.c_str(), value), 1, PutByte);
}

size_t ParameterLength(const Capability& capability, int value) {
  return std::strlen(tiparm(capability.c_str(), value));
}

// --- colours and glyphs ---------------------------------------------------------------------

// The PC palette order (blue before red) in the ANSI order terminals use.
constexpr std::array<int, 8> PcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct Style {
  int foreground = -1;  // -1: the terminal's default
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Style&) const = default;
};

// 15 is bright white where the terminal has 16 colours, bold white where it has 8; without
// colours a light background shows in reverse video.
Style StyleOf(uint8_t attribute) {
  Style style;
  int foreground = Foreground(attribute);
  if (terminal.colors >= 8) {
    style.foreground = PcToAnsi[foreground & 7];
    if (foreground >= 8) {
      if (terminal.colors >= 16)
        style.foreground += 8;
      else
        style.bold = true;
    }
    style.background = PcToAnsi[Background(attribute)];
  } else {
    style.bold = foreground >= 8 && terminal.bold.present;
    style.reverse = Background(attribute) != 0 && terminal.reverse.present;
  }
  return style;
}

struct Glyph {
  std::string_view bytes;
  bool altCharset = false;
};

// The terminal's character for a line-drawing code, or our own fallback when it has none.
Glyph AltCharsetGlyph(char vt100, const char* fallback) {
  static std::array<char, 256> mapped{};
  const char* pairs = terminal.altCharsetPairs.c_str();
  if (terminal.enterAltCharset.present) {
    for (size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2) {
      if (pairs[i] != vt100) continue;
      char& slot = mapped[static_cast<unsigned char>(vt100)];
      slot = pairs[i + 1];
      return {std::string_view(&slot, 1), true};
    }
  }
  return {fallback, false};
}

Glyph GlyphOf(uint8_t code) {
  if (terminal.utf8 || code < 128 || code == GlyphBlank) return {GlyphUtf8(code), false};
  switch (code) {
    case GlyphLightShade: return AltCharsetGlyph('h', "#");  // board of squares
    case GlyphMediumShade:
    case GlyphDarkShade: return AltCharsetGlyph('a', ":");  // checker board
    case GlyphFullBlock: return AltCharsetGlyph('0', "#");  // solid block
    default: return {"?", false};
  }
}

// --- painting -------------------------------------------------------------------------------

// What a cell looks like: a blank shows only its background, so its foreground does not count.
using Look = uint32_t;
constexpr Look UnknownLook = 0xFFFFFFFF;

Look LookOf(const ScreenCell& cell) {
  if (IsBlankCode(cell.code)) return 0x10000u | static_cast<Look>(Background(cell.attribute));
  return static_cast<Look>(cell.code) << 8 | cell.attribute;
}

struct Painter {
  std::array<std::array<Look, ScreenColumns>, ScreenRows> shown{};
  bool shownValid = false;
  int cursorRow = -1;  // where the terminal's cursor stands, 0-based; -1 unknown
  int cursorColumn = -1;
  Style style;
  bool styleKnown = false;
  int altCharset = -1;  // 0 off, 1 on, -1 unknown
  int terminalRows = 0;
  int terminalColumns = 0;
  bool noticeShown = false;
};

Painter painter;

// After the attributes were reset some terminals have also left the line-drawing set; in a UTF-8
// locale it is never entered.
void ForgetAltCharset() { painter.altCharset = terminal.utf8 ? 0 : -1; }

void SetStyle(const Style& wanted) {
  Style current = painter.style;
  if (!painter.styleKnown || (current.bold && !wanted.bold) || (current.reverse && !wanted.reverse)) {
    PutCapability(terminal.resetAttributes);
    current = Style{};
    ForgetAltCharset();
  }
  if (wanted.bold && !current.bold) PutCapability(terminal.bold);
  if (wanted.reverse && !current.reverse) PutCapability(terminal.reverse);
  if (wanted.foreground != current.foreground && wanted.foreground >= 0)
    PutWithParameter(terminal.foreground, wanted.foreground);
  if (wanted.background != current.background && wanted.background >= 0)
    PutWithParameter(terminal.background, wanted.background);
  painter.style = wanted;
  painter.styleKnown = true;
}

// A blank needs the right background only; the foreground in force can stay.
void SetStyleFor(const ScreenCell& cell) {
  Style wanted = StyleOf(cell.attribute);
  if (IsBlankCode(cell.code) && painter.styleKnown) {
    wanted.foreground = painter.style.foreground;
    wanted.bold = painter.style.bold;
  }
  if (!painter.styleKnown || !(wanted == painter.style)) SetStyle(wanted);
}

void SetAltCharset(bool on) {
  if (painter.altCharset == (on ? 1 : 0)) return;
  if (on)
    PutCapability(terminal.enterAltCharset);
  else
    PutCapability(terminal.leaveAltCharset);
  painter.altCharset = on ? 1 : 0;
}

bool StyleFits(const ScreenCell& cell) {
  if (!painter.styleKnown) return false;
  Style wanted = StyleOf(cell.attribute);
  if (IsBlankCode(cell.code)) return wanted.background == painter.style.background && wanted.reverse == painter.style.reverse;
  return wanted == painter.style;
}

// The bytes it takes to reach `column` on the cursor's row by writing the cells in between
// again, or a huge number when they cannot be written in the style in force.
size_t RewriteCost(const ScreenRow& row, int column) {
  size_t cost = 0;
  for (int c = painter.cursorColumn; c < column; ++c) {
    Glyph glyph = GlyphOf(row[c].code);
    bool altFits = painter.altCharset == (glyph.altCharset ? 1 : 0);
    if (!StyleFits(row[c]) || !altFits || painter.shown[painter.cursorRow][c] != LookOf(row[c])) return SIZE_MAX;
    cost += glyph.bytes.size();
  }
  return cost;
}

void PutCell(const ScreenCell& cell) {
  Glyph glyph = GlyphOf(cell.code);
  SetAltCharset(glyph.altCharset);
  Put(glyph.bytes);
}

// Moves the terminal's cursor by the cheapest of: rewriting the cells in between, cursor
// forward, or cursor address.
void MoveTo(const ScreenGrid& screen, int row, int column) {
  if (painter.cursorRow == row && painter.cursorColumn == column) return;
  size_t address = std::strlen(tiparm(terminal.cursorAddress.c_str(), row, column));
  if (painter.cursorRow == row && painter.cursorColumn >= 0 && painter.cursorColumn < column) {
    int gap = column - painter.cursorColumn;
    size_t rewrite = gap <= 8 ? RewriteCost(screen[row], column) : SIZE_MAX;
    size_t forward = terminal.cursorForward.present ? ParameterLength(terminal.cursorForward, gap) : SIZE_MAX;
    if (rewrite <= forward && rewrite <= address) {
      for (int c = painter.cursorColumn; c < column; ++c) PutCell(screen[row][c]);
      painter.cursorColumn = column;
      return;
    }
    if (forward < address) {
      PutWithParameter(terminal.cursorForward, gap);
      painter.cursorColumn = column;
      return;
    }
  }
  tputs(tiparm(terminal.cursorAddress.c_str(), row, column), 1, PutByte);
  painter.cursorRow = row;
  painter.cursorColumn = column;
}

void PaintCell(const ScreenGrid& screen, int row, int column) {
  const ScreenCell& cell = screen[row][column];
  painter.shown[row][column] = LookOf(cell);
  // Writing the terminal's bottom right cell would scroll a terminal that wraps at once.
  bool lastCell = row == painter.terminalRows - 1 && column == painter.terminalColumns - 1;
  if (lastCell && terminal.autoMargin && !terminal.newlineGlitch) return;
  MoveTo(screen, row, column);
  SetStyleFor(cell);
  PutCell(cell);
  ++painter.cursorColumn;
  // At the right margin the terminals differ in where the cursor stays: ask again next time.
  if (painter.cursorColumn >= painter.terminalColumns) painter.cursorRow = painter.cursorColumn = -1;
}

// A clear in the background of the bottom right cell (a blank on every screen of this program),
// where the terminal fills with it (bce) and the screen covers the whole terminal; else in the
// terminal's default colours, and every cell is painted.
void ClearTerminal(const ScreenGrid& screen) {
  const ScreenCell& corner = screen[ScreenRows - 1][ScreenColumns - 1];
  bool fillsWithColour = terminal.backColorErase && painter.terminalRows == ScreenRows && painter.terminalColumns == ScreenColumns;
  if (fillsWithColour) {
    painter.styleKnown = false;
    SetStyle(StyleOf(corner.attribute));
  } else {
    PutCapability(terminal.resetAttributes);
    painter.style = Style{};
    painter.styleKnown = true;
    ForgetAltCharset();
  }
  PutCapability(terminal.clear);
  Look look = fillsWithColour && terminal.clear.present ? LookOf({' ', corner.attribute}) : UnknownLook;
  for (auto& row : painter.shown) row.fill(look);
  painter.cursorRow = painter.cursorColumn = terminal.clear.present ? 0 : -1;
  painter.shownValid = true;
}

// Instead of a garbled screen: the size needed and the size there is.
void ShowSizeNotice() {
  PutCapability(terminal.resetAttributes);
  painter.style = Style{};
  painter.styleKnown = true;
  ForgetAltCharset();
  PutCapability(terminal.clear);
  char line[64];
  std::snprintf(line, sizeof line, "needs %d x %d,", ScreenColumns, ScreenRows);
  Put("qxedit");
  tputs(tiparm(terminal.cursorAddress.c_str(), 1, 0), 1, PutByte);
  Put(line);
  std::snprintf(line, sizeof line, "has %d x %d.", painter.terminalColumns, painter.terminalRows);
  tputs(tiparm(terminal.cursorAddress.c_str(), 2, 0), 1, PutByte);
  Put(line);
  painter.cursorRow = painter.cursorColumn = -1;
  painter.noticeShown = true;
  painter.shownValid = false;
}

void Paint(const ScreenGrid& screen) {
  if (painter.terminalRows < ScreenRows || painter.terminalColumns < ScreenColumns) {
    if (!painter.noticeShown) ShowSizeNotice();
    Flush();
    return;
  }
  painter.noticeShown = false;
  if (!painter.shownValid) ClearTerminal(screen);
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenColumns; ++c)
      if (painter.shown[r][c] != LookOf(screen[r][c])) PaintCell(screen, r, c);
  Flush();
}

// The final screen on the normal terminal, in its colours: rows 1 to the last non-blank one,
// trailing blanks cut, the colours reset before each line end.
void PrintFinalScreen(const ScreenGrid& screen) {
  painter.styleKnown = false;
  ForgetAltCharset();
  int rows = LastNonBlankRow(screen);
  for (int r = 0; r < rows; ++r) {
    int length = RowTextLength(screen[r]);
    for (int c = 0; c < length; ++c) {
      SetStyleFor(screen[r][c]);
      PutCell(screen[r][c]);
    }
    if (length > 0) {
      SetAltCharset(false);
      PutCapability(terminal.resetAttributes);
      painter.styleKnown = false;
    }
    PutByte('\n');
  }
  Flush();
}

// --- the backend ----------------------------------------------------------------------------

KeyClock Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<KeyClock>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole() : decoder_(EscapeDelay(), terminal.utf8) {}

  void PresentFrame(const ScreenGrid& screen) override {
    lastFrame_ = screen;
    if (!fullScreen_) EnterFullScreen();
    if (InputPending()) return;  // typeahead: the frame after the last key is the one to see
    Paint(screen);
  }

  int ReadKey() override {
    for (;;) {
      if (BreakSignalArrived() || terminalGone) return KeyBreak;
      if (TakeStopRequest()) Suspend();
      if (decoder_.HasCode()) return decoder_.TakeCode();
      if (nextByte_ < byteCount_) {
        decoder_.FeedByte(bytes_[nextByte_++], readTime_);  // one read, one instant
        continue;
      }
      if (!TakeResize()) continue;  // a resize repaints; a byte ncurses read is fed on
      if (!WaitForInput()) return KeyBreak;
    }
  }

  bool BreakRequested() override { return BreakSignalArrived(); }

  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override {
    Flush();
    RestoreTerminal();
    terminalGone = false;  // the normal screen may still take the final screen
    if (showFinalScreen) PrintFinalScreen(screen);
    if (!report.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  }

 private:
  void EnterFullScreen() {
    fullScreen_ = true;
    MarkFullScreen();
    CatchStopSignal();
    // ncurses watches the terminal's size for us; its own output is never flushed, as all the
    // painting is ours. Keys are read from a pad, which never asks ncurses for a refresh.
    if (newterm(nullptr, stdout, stdin) != nullptr) {
      if (startDescription != cur_term) del_curterm(startDescription);
      startDescription = nullptr;
      raw();
      noecho();
      resizeWatch_ = newpad(1, 1);
      if (resizeWatch_ != nullptr) nodelay(resizeWatch_, TRUE);
      painter.terminalRows = LINES;
      painter.terminalColumns = COLS;
    } else {
      winsize size{};  // without ncurses' screen no resize is seen, but the size at start is
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
      painter.terminalRows = size.ws_row;
      painter.terminalColumns = size.ws_col;
    }
    TakeTheScreen();
  }

  void TakeTheScreen() {
    EnterRawMode();
    PutCapability(terminal.enterScreen);
    PutCapability(terminal.hideCursor);
    Flush();
  }

  // Stopped from outside (kill -TSTP; Ctrl+Z is a plain key here): the shell gets its terminal
  // back as it was, and on continuing the screen is painted afresh.
  void Suspend() {
    Flush();
    RestoreTerminal();
    StopProcess();
    MarkFullScreen();
    TakeTheScreen();
    painter.shownValid = false;
    painter.noticeShown = false;
    Paint(lastFrame_);
  }

  bool InputPending() {
    if (decoder_.HasCode() || decoder_.Busy() || nextByte_ < byteCount_) return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
  }

  // False when a byte was taken instead; true when the wait for input may go on.
  bool TakeResize() {
    if (resizeWatch_ == nullptr) return true;
    int key = wgetch(resizeWatch_);
    if (key == ERR) return true;
    if (key == KEY_RESIZE) {
      painter.terminalRows = LINES;
      painter.terminalColumns = COLS;
      painter.shownValid = false;
      painter.noticeShown = false;
      Paint(lastFrame_);
      return true;
    }
    if (key >= 0 && key <= 255) decoder_.FeedByte(static_cast<uint8_t>(key), Now());
    return false;
  }

  // Waits for bytes or for the decoder's next deadline. False when the input has ended.
  bool WaitForInput() {
    KeyClock deadline = decoder_.Deadline();
    int timeout = -1;
    if (deadline != NoKeyDeadline) {
      KeyClock left = deadline - Now();
      timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, timeout);
    if (ready < 0) return errno == EINTR;  // a signal: break flag or resize, looked at next
    if (ready == 0) {
      decoder_.FeedTime(Now());
      return true;
    }
    if (!(input.revents & POLLIN)) return false;  // hangup or error with nothing left to read
    ssize_t n = read(STDIN_FILENO, bytes_.data(), bytes_.size());
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;  // end of input
    byteCount_ = static_cast<int>(n);
    nextByte_ = 0;
    readTime_ = Now();
    return true;
  }

  KeyDecoder decoder_;
  bool fullScreen_ = false;
  WINDOW* resizeWatch_ = nullptr;
  ScreenGrid lastFrame_{};
  std::array<uint8_t, 64> bytes_{};
  int byteCount_ = 0;
  int nextByte_ = 0;
  KeyClock readTime_ = 0;
};

}  // namespace

ConsoleBackend* TerminalBackend() {
  static TerminalConsole* backend = nullptr;
  if (backend != nullptr) return backend;
  if (!DescribeTerminal()) return nullptr;
  terminal.utf8 = LocaleIsUtf8();
  // What undoes full-screen mode, ready for a signal handler: plain attributes, the cursor
  // shown, the normal screen back.
  outputLength = 0;
  PutCapability(terminal.resetAttributes);
  PutCapability(terminal.showCursor);
  PutCapability(terminal.leaveScreen);
  SetLeaveSequence(std::string_view(output.data(), outputLength));
  outputLength = 0;
  TakeChargeOfTerminal();
  static TerminalConsole console;
  backend = &console;
  return backend;
}
