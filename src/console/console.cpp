// The in-memory screen and the console operations on it.
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/console_backend.h"
#include "io/io_error.h"

namespace {

void FillRow(ScreenRow& row, uint8_t attribute) {
  for (ScreenCell& cell : row) cell = {' ', attribute};
}

// The cursor row never passes ScreenRows. On the last row the contents move up instead, the top
// row is lost, and the freed bottom row takes the current attribute, not StartAttribute.
void NextRow(Console& console) {
  console.column = 1;
  if (console.row < ScreenRows) {
    ++console.row;
    return;
  }
  // Going from the top down reads each row before it is overwritten; the reverse order would
  // spread the bottom row over the whole screen.
  for (int r = 0; r + 1 < ScreenRows; ++r) console.screen[r] = console.screen[r + 1];
  FillRow(console.screen[ScreenRows - 1], console.attribute);
}

// Every code becomes a cell, control codes included. The wrap comes at once after column 80, so a
// character put at column 80 of row 25 already scrolls the screen.
void PutCode(Console& console, uint8_t code) {
  console.screen[console.row - 1][console.column - 1] = {code, console.attribute};
  if (console.column < ScreenColumns)
    ++console.column;
  else
    NextRow(console);
}

// Screen texts do nothing while an error is recorded, and a break that arrived meanwhile ends
// the run here, so that a long stretch of output is never a stretch in which a break goes
// unheard.
bool MayWriteText(Console& console) {
  StopOnBreak(console);
  return PendingIoError() == 0;
}

// A run that ends without an error report may still have a notice to give (a save that stands,
// though not in every respect).
[[noreturn]] void EndRun(Console& console, int status, bool showFinalScreen, std::string_view report) {
  // The cleanup runs before the notice is looked up, so a notice recorded during it can still be
  // reported.
  if (console.runEndCleanup != nullptr) console.runEndCleanup->AtRunEnd();
  char notice[1100];
  if (report.empty() && !PendingIoNotice().empty()) {
    int length = std::snprintf(notice, sizeof notice, "%.*s: %.*s", static_cast<int>(console.programName.size()),
                               console.programName.data(), static_cast<int>(PendingIoNotice().size()),
                               PendingIoNotice().data());
    // snprintf returns the length the full text needed, which can exceed the buffer; the minimum
    // limits the view to the 1099 characters stored.
    report = std::string_view(notice, std::min(static_cast<size_t>(length), sizeof notice - 1));
  }
  console.backend->Finish(console.screen, showFinalScreen, report);
  console.backend->Exit(status);
  __builtin_unreachable();  // Exit is [[noreturn]], which a virtual call does not tell the compiler
}

}  // namespace

void StartConsoleWith(Console& console, ConsoleBackend& backend, std::string_view programName) {
  // This also drops a registered cleanup and the breaksIgnored flag, so both must be set after the
  // start.
  console = Console{};
  console.backend = &backend;
  console.programName = programName;
  for (ScreenRow& row : console.screen) FillRow(row, StartAttribute);
}

void ClearScreen(Console& console) {
  for (ScreenRow& row : console.screen) FillRow(row, console.attribute);
  console.column = 1;
  console.row = 1;
}

void MoveCursor(Console& console, int column, int row) {
  // A position off the screen leaves the cursor where it was. PutCode indexes the grid without a
  // check and relies on this.
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  console.column = column;
  console.row = row;
}

void SetTextColor(Console& console, int value) {
  console.attribute = static_cast<uint8_t>((console.attribute & 0xF0) | (value & 0x0F));
}

void SetBackgroundColor(Console& console, int value) {
  // The mask 0x8F keeps blink and foreground, and the value is cut to three bits: attribute 0x0F
  // with value 7 gives 0x7F.
  console.attribute = static_cast<uint8_t>((console.attribute & 0x8F) | ((value & 0x07) << 4));
}

void RestoreStartColors(Console& console) { console.attribute = StartAttribute; }

void WriteText(Console& console, std::string_view text) {
  if (!MayWriteText(console)) return;
  for (char c : text) PutCode(console, static_cast<uint8_t>(c));
}

// The cast selects the unsigned char overload; without it this function would call itself forever.
void WriteText(Console& console, char character) { WriteText(console, static_cast<unsigned char>(character)); }

void WriteText(Console& console, unsigned char character) {
  if (!MayWriteText(console)) return;
  PutCode(console, character);
}

void WriteNumber(Console& console, int number) {
  // Room for "-2147483648", 11 characters, and the terminating null.
  char digits[12];
  int length = std::snprintf(digits, sizeof digits, "%d", number);
  WriteText(console, std::string_view(digits, static_cast<size_t>(length)));
}

void WriteLineEnd(Console& console) {
  if (!MayWriteText(console)) return;
  NextRow(console);
}

uint8_t ReadKeyCode(Console& console) {
  console.backend->PresentFrame(console.screen);
  int key = console.backend->ReadKey();
  // KeyBreak is -1 and must be caught before the cast, which would turn it into the ordinary code
  // 255.
  if (key == KeyBreak) BreakProgram(console);
  return static_cast<uint8_t>(key);
}

bool KeyIsWaiting(Console& console) { return console.backend->KeyIsWaiting(); }

const ScreenGrid& ConsoleScreen(const Console& console) { return console.screen; }
uint8_t ConsoleAttribute(const Console& console) { return console.attribute; }

// The empty report, as in BreakProgram, lets EndRun give a pending notice in its place.
void EndProgram(Console& console, int status) { EndRun(console, status, true, {}); }

void BreakProgram(Console& console) { EndRun(console, BreakStatus, false, {}); }

void SetRunEndCleanup(Console& console, RunEndCleanup* cleanup) { console.runEndCleanup = cleanup; }

void StopOnBreak(Console& console) {
  // A console that has not been started has no backend to ask.
  bool arrived = console.backend != nullptr && console.backend->BreakRequested();
  if (arrived && !console.breaksIgnored) BreakProgram(console);
}

void IgnoreBreaks(Console& console) { console.breaksIgnored = true; }

void StopOnPendingIoError(Console& console) {
  int number = PendingIoError();
  if (number == 0) return;
  std::string_view detail = PendingIoErrorDetail();
  if (detail.empty()) detail = IoErrorDescription(number);
  char report[1200];  // the detail is at most 1024 characters
  int length = std::snprintf(report, sizeof report, "%.*s: input/output error %d: %.*s",
                             static_cast<int>(console.programName.size()), console.programName.data(), number,
                             static_cast<int>(detail.size()), detail.data());
  // This report is never empty, so EndRun leaves out a pending notice.
  EndRun(console, number, false, std::string_view(report, std::min(static_cast<size_t>(length), sizeof report - 1)));
}
