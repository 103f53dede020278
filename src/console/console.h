// The text console: an 80 x 25 screen of code page 437 cells kept in memory, and one key at a time.
//
// Every other module draws and reads only through these operations. The screen is handed to a
// backend (terminal, stream or test) right before each key read; nothing else reaches the user
// until then, so the many clears of a save never show.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// Attribute bits: foreground 0-3, background 4-6, blink 7.
struct ScreenCell {
  uint8_t code;
  uint8_t attribute;
  bool operator==(const ScreenCell&) const = default;
};
using ScreenRow = std::array<ScreenCell, ScreenColumns>;
using ScreenGrid = std::array<ScreenRow, ScreenRows>;

constexpr uint8_t StartAttribute = 0x07;  // light grey on black, as a PC console starts

// The three colours of the 16-colour palette this program uses.
constexpr int ColorBlack = 0;
constexpr int ColorLightGrey = 7;
constexpr int ColorWhite = 15;

// The code page 437 glyphs of the grid and the legend, besides plain text.
constexpr uint8_t GlyphLightShade = 176;   // normal brick
constexpr uint8_t GlyphMediumShade = 177;  // unbreakable brick
constexpr uint8_t GlyphDarkShade = 178;    // bonus brick
constexpr uint8_t GlyphFullBlock = 219;    // the cursor block
constexpr uint8_t GlyphBlank = 255;        // no brick: shows the background only

constexpr int Foreground(uint8_t attribute) { return attribute & 0x0F; }
constexpr int Background(uint8_t attribute) { return (attribute >> 4) & 0x07; }

class ConsoleBackend;

// Whatever must be undone when the run ends halfway through it (a save in progress); the console
// runs it on every way out, before the backend finishes.
class RunEndCleanup {
 public:
  virtual void AtRunEnd() = 0;

 protected:
  ~RunEndCleanup() = default;
};

// The console of one run: the screen in memory, the cursor, the colours, and the backend that
// shows them. The run owns it (qxedit's is in its editor state) and hands it to every operation
// below; the console keeps nothing anywhere else.
struct Console {
  ConsoleBackend* backend = nullptr;
  ScreenGrid screen{};
  int column = 1;  // cursor, 1-based
  int row = 1;
  uint8_t attribute = StartAttribute;  // used by all later output
  bool breaksIgnored = false;
  RunEndCleanup* runEndCleanup = nullptr;
  std::string_view programName;  // begins every report
};

// --- start ----------------------------------------------------------------------------------
// Starts on the given backend (terminal/console_start.h picks one for a run from a shell).
// Resets screen, cursor and colours. The reports on standard error begin with `programName`,
// which must stay as it is meanwhile.
void StartConsoleWith(Console& console, ConsoleBackend& backend, std::string_view programName);

// --- screen ---------------------------------------------------------------------------------
void ClearScreen(Console& console);
void MoveCursor(Console& console, int column, int row);
void SetTextColor(Console& console, int value);
void SetBackgroundColor(Console& console, int value);
void RestoreStartColors(Console& console);
void WriteText(Console& console, std::string_view text);
void WriteText(Console& console, char character);
void WriteText(Console& console, unsigned char character);
// In decimal, no leading blanks or zeros.
void WriteNumber(Console& console, int number);
void WriteLineEnd(Console& console);

// --- keyboard -------------------------------------------------------------------------------
// Shows the screen, then waits for one key. The break key ends the program (BreakStatus).
uint8_t ReadKeyCode(Console& console);
// True when the next key has already arrived, so that what its handling redraws at once need
// not be drawn now. Never shows the screen and never waits.
bool KeyIsWaiting(Console& console);

// --- inspection (backends, tests) -----------------------------------------------------------
const ScreenGrid& ConsoleScreen(const Console& console);
uint8_t ConsoleAttribute(const Console& console);

// --- ending the run -------------------------------------------------------------------------
// A program-driven end: the backend leaves and shows the final screen, then the process exits.
[[noreturn]] void EndProgram(Console& console, int status);
// The break key: status 255, nothing shown, nothing saved.
constexpr int BreakStatus = 255;
[[noreturn]] void BreakProgram(Console& console);

// --- a save in progress ---------------------------------------------------------------------
// Runs on every way out of the run, before the backend finishes: undoes a half-done save. One at a
// time; null for none. Taken back before the cleanup goes away.
void SetRunEndCleanup(Console& console, RunEndCleanup* cleanup);
// Ends the run as the break key does if a break has arrived meanwhile (a screen write would).
void StopOnBreak(Console& console);
// The file is saved: from now on a break no longer ends the run, which finishes as a save.
void IgnoreBreaks(Console& console);

// --- pending input/output error -------------------------------------------------------------
// The test made after screen output and file opens: a recorded error (io/io_error.h) ends the
// run with a one-line report on standard error (the error's own line where it has one), and its
// number becomes the exit status.
void StopOnPendingIoError(Console& console);
