// The in-memory screen and the console operations on it.
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/console_backend.h"
#include "io/io_error.h"

namespace {

struct ConsoleState {
  ConsoleBackend* backend = nullptr;
  ScreenGrid screen{};
  int column = 1;  // cursor, 1-based
  int row = 1;
  uint8_t attribute = StartAttribute;  // used by all later output
  bool breaksIgnored = false;
  void (*runEndCleanup)() = nullptr;
  std::string_view programName;  // begins every report
};

ConsoleState console;

void FillRow(ScreenRow& row, uint8_t attribute) {
  for (ScreenCell& cell : row) cell = {' ', attribute};
}

void NextRow() {
  console.column = 1;
  if (console.row < ScreenRows) {
    ++console.row;
    return;
  }
  for (int r = 0; r + 1 < ScreenRows; ++r) console.screen[r] = console.screen[r + 1];
  FillRow(console.screen[ScreenRows - 1], console.attribute);
}

void PutCode(uint8_t code) {
  console.screen[console.row - 1][console.column - 1] = {code, console.attribute};
  if (console.column < ScreenColumns)
    ++console.column;
  else
    NextRow();
}

// Screen texts do nothing while an error is recorded, and a break that arrived meanwhile ends
// the run here, so that a long stretch of output is never a stretch in which a break goes
// unheard.
bool MayWriteText() {
  StopOnBreak();
  return PendingIoError() == 0;
}

// A run that ends without an error report may still have a notice to give (a save that stands,
// though not in every respect).
[[noreturn]] void EndRun(int status, bool showFinalScreen, std::string_view report) {
  if (console.runEndCleanup != nullptr) console.runEndCleanup();
  char notice[1100];
  if (report.empty() && !PendingIoNotice().empty()) {
    int length = std::snprintf(notice, sizeof notice, "%.*s: %.*s", static_cast<int>(console.programName.size()),
                               console.programName.data(), static_cast<int>(PendingIoNotice().size()),
                               PendingIoNotice().data());
    report = std::string_view(notice, std::min(static_cast<size_t>(length), sizeof notice - 1));
  }
  console.backend->Finish(console.screen, showFinalScreen, report);
  console.backend->Exit(status);
  __builtin_unreachable();  // Exit is [[noreturn]], which a virtual call does not tell the compiler
}

}  // namespace

void StartConsoleWith(ConsoleBackend& backend, std::string_view programName) {
  console = ConsoleState{};
  console.backend = &backend;
  console.programName = programName;
  for (ScreenRow& row : console.screen) FillRow(row, StartAttribute);
}

void ClearScreen() {
  for (ScreenRow& row : console.screen) FillRow(row, console.attribute);
  console.column = 1;
  console.row = 1;
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  console.column = column;
  console.row = row;
}

void SetTextColor(int value) {
  console.attribute = static_cast<uint8_t>((console.attribute & 0xF0) | (value & 0x0F));
}

void SetBackgroundColor(int value) {
  console.attribute = static_cast<uint8_t>((console.attribute & 0x8F) | ((value & 0x07) << 4));
}

void RestoreStartColors() { console.attribute = StartAttribute; }

void WriteText(std::string_view text) {
  if (!MayWriteText()) return;
  for (char c : text) PutCode(static_cast<uint8_t>(c));
}

void WriteText(char character) { WriteText(static_cast<unsigned char>(character)); }

void WriteText(unsigned char character) {
  if (!MayWriteText()) return;
  PutCode(character);
}

void WriteNumber(int number) {
  char digits[12];
  int length = std::snprintf(digits, sizeof digits, "%d", number);
  WriteText(std::string_view(digits, static_cast<size_t>(length)));
}

void WriteLineEnd() {
  if (!MayWriteText()) return;
  NextRow();
}

uint8_t ReadKeyCode() {
  console.backend->PresentFrame(console.screen);
  int key = console.backend->ReadKey();
  if (key == KeyBreak) BreakProgram();
  return static_cast<uint8_t>(key);
}

bool KeyIsWaiting() { return console.backend->KeyIsWaiting(); }

const ScreenGrid& ConsoleScreen() { return console.screen; }
uint8_t ConsoleAttribute() { return console.attribute; }

void EndProgram(int status) { EndRun(status, true, {}); }

void BreakProgram() { EndRun(BreakStatus, false, {}); }

void SetRunEndCleanup(void (*cleanup)()) { console.runEndCleanup = cleanup; }

void StopOnBreak() {
  bool arrived = console.backend != nullptr && console.backend->BreakRequested();
  if (arrived && !console.breaksIgnored) BreakProgram();
}

void IgnoreBreaks() { console.breaksIgnored = true; }

void StopOnPendingIoError() {
  int number = PendingIoError();
  if (number == 0) return;
  std::string_view detail = PendingIoErrorDetail();
  if (detail.empty()) detail = IoErrorDescription(number);
  char report[1200];  // the detail is at most 1024 characters
  int length = std::snprintf(report, sizeof report, "%.*s: input/output error %d: %.*s",
                             static_cast<int>(console.programName.size()), console.programName.data(), number,
                             static_cast<int>(detail.size()), detail.data());
  EndRun(number, false, std::string_view(report, std::min(static_cast<size_t>(length), sizeof report - 1)));
}
