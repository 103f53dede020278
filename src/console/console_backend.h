// What a console backend does: show a frame, supply key codes, end the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"

// ReadKey's answer when the break key was pressed or the input has ended.
constexpr int KeyBreak = -1;

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Called right before every key read, with the screen as it stands now.
  virtual void PresentFrame(const ScreenGrid& screen) = 0;

  // The next key code, 0..255 (an extended key gives 0, then its scan code), or KeyBreak.
  virtual int ReadKey() = 0;

  // Whether ReadKey would give a key at once, without waiting.
  virtual bool KeyIsWaiting() { return false; }

  // Asked before each screen write: has a break (signal, hangup) arrived meanwhile?
  virtual bool BreakRequested() { return false; }

  // Leaves the backend for good. With showFinalScreen the final screen is printed for the user to
  // keep; a non-empty report is one line for standard error, printed after the screen is restored.
  virtual void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) = 0;

  // Ends the process. Test backends throw instead, to hand control back to the test.
  [[noreturn]] virtual void Exit(int status) { std::exit(status); }
};

// The backend of a run whose input or output is not a terminal (terminal/terminal_backend.h
// has the other).
ConsoleBackend& StreamBackend();

// The final screen as plain text: rows 1 to the last non-blank one, trailing blanks cut, "\n"
// line ends, glyphs as UTF-8.
void PrintScreenText(std::FILE* out, const ScreenGrid& screen);
// Helpers for backends that print the final screen themselves.
inline bool IsBlankCode(uint8_t code) { return code == ' ' || code == 0 || code == GlyphBlank; }
int LastNonBlankRow(const ScreenGrid& screen);  // 0 when the whole screen is blank
int RowTextLength(const ScreenRow& row);        // columns up to the last non-blank cell
// UTF-8 for a code page 437 code as this program uses them; other codes give "?".
std::string_view GlyphUtf8(uint8_t code);
