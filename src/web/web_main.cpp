// qxedit in a browser: the same program flow on the page's backend. The page passes the level
// file, if one was opened, as the one argument, hands its key events to WebKeyEvent and its
// pointer's bricks to WebPointerTap and WebPointerStroke: both give the editor key codes only.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "console/console.h"
#include "console/pc_keyboard.h"
#include "driver/program.h"
#include "files/level_formats.h"
#include "files/level_set_reader.h"
#include "files/safe_save.h"
#include "level/level.h"
#include "web/web_backend.h"
#include "web/web_keys.h"
#include "web/web_pointer.h"

namespace {

// What the entry points below reach between two calls from the page's script, which hands them no
// context: static for that reason alone.
EditorState editor;  // large: kept out of the stack
WebKeyState keyState;
GridOnScreen padGrid;  // the last frame's grid, as the pad shows it
formats::FileBytes written;
// Why the file the page opened was refused, as a C string; empty when it opened.
std::array<char, sizeof(ReasonText::chars) + 1> openRefusal{};
// The page writes an event's key and code here before it calls WebKeyEvent.
std::array<char, 64> keyText{};
std::array<char, 64> codeText{};

// clang-format off
EM_JS(void, QueuePageKey, (int code), { Module.qxQueueKey(code); });
// clang-format on

void QueueCodes(const PointerCodes& codes) {
  for (int i = 0; i < codes.count; ++i) QueuePageKey(codes.codes[i]);
}

// The page names a brick by one number, x * 100 + y; 0 is no brick.
constexpr int BrickNumber(BrickSpot brick) { return brick.x * 100 + brick.y; }
constexpr BrickSpot BrickOfNumber(int number) { return {number / 100, number % 100}; }
BrickSpot Cursor() { return {editor.CursorX, editor.CursorY}; }

}  // namespace

extern "C" {

// Where the page puts the key (0) and the code (1) of the next event, each at most 63 bytes.
EMSCRIPTEN_KEEPALIVE char* WebKeyText(int which) { return which == 0 ? keyText.data() : codeText.data(); }

// One keydown (down != 0) or keyup, its modifiers as the bits of console/pc_keyboard.h (1 Shift,
// 2 Alt, 4 Ctrl, 8 Meta). Queues
// the key codes it gives; true when the page takes the key, so its default action is left out.
EMSCRIPTEN_KEEPALIVE int WebKeyEvent(int down, int modifiers) {
  BrowserKey event{keyText.data(), codeText.data(), (modifiers & ShiftBit) != 0, (modifiers & CtrlBit) != 0,
                   (modifiers & AltBit) != 0, (modifiers & MetaBit) != 0};
  MappedKey mapped = down ? MapKeyDown(keyState, event) : MapKeyUp(keyState, event);
  for (int i = 0; i < mapped.count; ++i) QueuePageKey(mapped.codes[i]);
  return mapped.used ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void WebForgetAltNumber() { ForgetAltNumber(keyState); }

// The brick at screen cell (column, row), 1-based, as WebPointerTap and WebPointerStroke take it;
// 0 off the bricks.
EMSCRIPTEN_KEEPALIVE int WebBrickAt(int column, int row) {
  BrickSpot brick;
  return BrickAtCell(column, row, brick) ? BrickNumber(brick) : 0;
}

// A click or tap that pressed and let go on one brick; on the help screen anywhere, which is Enter.
// Read once the editor has taken every key so far, as it has between two events.
EMSCRIPTEN_KEEPALIVE void WebPointerTap(int brick) {
  if (ScreenWaitsForEnter(ConsoleScreen(editor.console))) {
    QueuePageKey('\r');
    return;
  }
  if (brick != 0) QueueCodes(TapCodes(Cursor(), BrickOfNumber(brick)));
}

// A stroke reaching `brick` with the pen `penKey` (a brick letter): from the block when `last` is
// 0 (the stroke's first brick), else from `last`, the brick it set before. Nothing on the help:
// false then.
EMSCRIPTEN_KEEPALIVE int WebPointerStroke(int last, int brick, int penKey) {
  if (brick == 0 || ScreenWaitsForEnter(ConsoleScreen(editor.console))) return 0;
  QueueCodes(last == 0 ? StrokeStartCodes(Cursor(), BrickOfNumber(brick), penKey)
                       : StrokeCodes(BrickOfNumber(last), BrickOfNumber(brick), penKey));
  return 1;
}

// The level on screen, 1..25, for the page's level list.
EMSCRIPTEN_KEEPALIVE int WebLevelShown() { return editor.levels.CurrentLevel + 1; }

// After a save: QXLEVELS.85S from QXLEVELS.ASM, read back as `qxlevels pack` reads a source, so
// the page offers what the link program needs next. True when it was written.
EMSCRIPTEN_KEEPALIVE int WebPackLevels() {
  LevelSet levels;
  SaveFailure failure;
  if (ReadNamedLevelSet({"QXLEVELS.ASM", Accepting::OneFormat, formats::Format::AsmSource}, levels).verdict !=
      ReadVerdict::Taken)
    return 0;
  formats::Write(formats::Format::Ti85LevelFile, levels, written);
  return SaveFileSafely("QXLEVELS.85S", written.bytes.data(), written.size, failure);
}

// Why the file the page opened was refused, whatever the reason, in one line without the file's
// name: a source's "LINE:COLUMN: expected ...", as the editor gives it after "qxedit: NAME:";
// for a file the link program saved, import's reason ("holds no string QXLEVELS"); else the
// editor's screen message. Empty when it opened.
EMSCRIPTEN_KEEPALIVE const char* WebOpenRefusal() { return openRefusal.data(); }

// The pad: the level's grid once more on the page, in bricks big enough for a finger. After every
// frame the page reads the grid back from that frame here, so the pad shows what the screen shows
// and keeps no level of its own; its taps and strokes go through WebBrickAt, WebPointerTap and
// WebPointerStroke as the screen's do.
// Reads the grid from the frame just shown: its level number, or 0 when it shows no grid.
EMSCRIPTEN_KEEPALIVE int WebPadRead() {
  return ReadGridOnScreen(ConsoleScreen(editor.console), padGrid) ? padGrid.level : 0;
}

// Brick 1..12 of grid row 1..6 as WebPadRead found it: its code 0..3, plus 4 under the block.
EMSCRIPTEN_KEEPALIVE int WebPadBrick(int row, int brick) {
  if (row < 1 || row > LevelRows || brick < 1 || brick > RowBricks) return 0;
  bool block = row == padGrid.blockRow && brick == padGrid.blockBrick;
  return padGrid.bricks[row - 1][brick - 1] + (block ? 4 : 0);
}

}  // extern "C"

namespace {

void KeepRefusal(const LevelSetReading& reading) {
  std::string_view reason = reading.reason.View().substr(0, openRefusal.size() - 1);
  std::copy(reason.begin(), reason.end(), openRefusal.begin());
}

// The file, read as the editor will read it, to learn before the run whether it opens. A file
// the link program saved (any comment, or a group file) fails the editor's header test; the page
// has no qxlevels import to send its user to, so it makes the level file itself: the page's copy
// of the file is replaced by the level file import would write, and the editor opens that. A
// file the editor takes is left as it is. An error this read records is the run's own: the run
// meets it at its first test.
void OpenPageFile(const char* path) {
  openRefusal = {};
  LevelSet levels;
  LevelSetReading opened = ReadNamedLevelSet({path, Accepting::WhatTheEditorOpens}, levels);
  if (opened.verdict == ReadVerdict::Taken) return;
  if (opened.verdict != ReadVerdict::Refused || opened.format != formats::Format::Ti85LevelFile)
    return KeepRefusal(opened);
  LevelSetReading received = ReadNamedLevelSet({path, Accepting::OneFormat, formats::Format::Ti85LinkFile}, levels);
  if (received.verdict != ReadVerdict::Taken) return KeepRefusal(received);
  formats::Write(formats::Format::Ti85LevelFile, levels, written);
  SaveFailure failure;
  SaveFileSafely(path, written.bytes.data(), written.size, failure);
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime starts with every permission bit masked, which would save QXLEVELS.ASM unreadable.
  umask(022);
  if (argc == 2) OpenPageFile(argv[1]);
  StartConsoleWith(editor.console, WebBackend(), ProgramName);
  RunProgram(editor, argc, argv);
}
