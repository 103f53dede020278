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

// --- start ----------------------------------------------------------------------------------
// Starts on the given backend (terminal/console_start.h picks one for a run from a shell).
// Resets screen, cursor and colours. The reports on standard error begin with `programName`,
// which must stay as it is meanwhile.
void StartConsoleWith(ConsoleBackend& backend, std::string_view programName);

// --- screen ---------------------------------------------------------------------------------
void ClearScreen();
void MoveCursor(int column, int row);
void SetTextColor(int value);
void SetBackgroundColor(int value);
void RestoreStartColors();
void WriteText(std::string_view text);
void WriteText(char character);
void WriteText(unsigned char character);
// In decimal, no leading blanks or zeros.
void WriteNumber(int number);
void WriteLineEnd();

// --- keyboard -------------------------------------------------------------------------------
// Shows the screen, then waits for one key. The break key ends the program (BreakStatus).
uint8_t ReadKeyCode();
// True when the next key has already arrived, so that what its handling redraws at once need
// not be drawn now. Never shows the screen and never waits.
bool KeyIsWaiting();

// --- inspection (backends, tests) -----------------------------------------------------------
const ScreenGrid& ConsoleScreen();
uint8_t ConsoleAttribute();

// --- ending the run -------------------------------------------------------------------------
// A program-driven end: the backend leaves and shows the final screen, then the process exits.
[[noreturn]] void EndProgram(int status);
// The break key: status 255, nothing shown, nothing saved.
constexpr int BreakStatus = 255;
[[noreturn]] void BreakProgram();

// --- a save in progress ---------------------------------------------------------------------
// Runs on every way out of the run, before the backend finishes: undoes a half-done save. One at a
// time; null for none.
void SetRunEndCleanup(void (*cleanup)());
// Ends the run as the break key does if a break has arrived meanwhile (a screen write would).
void StopOnBreak();
// The file is saved: from now on a break no longer ends the run, which finishes as a save.
void IgnoreBreaks();

// --- pending input/output error -------------------------------------------------------------
// The test made after screen output and file opens: a recorded error (io/io_error.h) ends the
// run with a one-line report on standard error (the error's own line where it has one), and its
// number becomes the exit status.
void StopOnPendingIoError();
