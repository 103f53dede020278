// qxedit in a browser: the same program flow on the page's backend. The page passes the level
// file, if one was opened, as the one argument, hands its key events to WebKeyEvent and its
// pointer's bricks to WebPointerTap and WebPointerStroke: both give the editor key codes only.
#include <emscripten.h>
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "console/console.h"
#include "driver/program.h"
#include "files/safe_save.h"
#include "files/source_reader.h"
#include "files/ti85_writer.h"
#include "level/level.h"
#include "web/web_backend.h"
#include "web/web_keys.h"
#include "web/web_pointer.h"

namespace {

EditorState editor;  // large: kept out of the stack
WebKeyState keyState;
SourceFile savedSource;  // large: kept out of the stack
// The page writes an event's key and code here before it calls WebKeyEvent.
std::array<char, 64> keyText{};
std::array<char, 64> codeText{};

// clang-format off
EM_JS(void, QueuePageKey, (int code), { Module.qxQueueKey(code); });
// clang-format on

constexpr int ShiftBit = 1, CtrlBit = 2, AltBit = 4, MetaBit = 8;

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

// One keydown (down != 0) or keyup, its modifiers as bits 1 Shift, 2 Ctrl, 4 Alt, 8 Meta. Queues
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
  if (ScreenWaitsForEnter(ConsoleScreen())) {
    QueuePageKey('\r');
    return;
  }
  if (brick != 0) QueueCodes(TapCodes(Cursor(), BrickOfNumber(brick)));
}

// A stroke reaching `brick` with the pen `penKey` (a brick letter): from the block when `last` is
// 0 (the stroke's first brick), else from `last`, the brick it set before. Nothing on the help:
// false then.
EMSCRIPTEN_KEEPALIVE int WebPointerStroke(int last, int brick, int penKey) {
  if (brick == 0 || ScreenWaitsForEnter(ConsoleScreen())) return 0;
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
  SourceRefusal refusal;
  SaveFailure failure;
  return LoadSourceFile("QXLEVELS.ASM", savedSource) == 0 && !savedSource.tooLarge &&
         ReadLevelSource(savedSource.Text(), levels, refusal) &&
         SaveTi85LevelFile("QXLEVELS.85S", levels, failure);
}

}  // extern "C"

int main(int argc, char** argv) {
  // The runtime starts with every permission bit masked, which would save QXLEVELS.ASM unreadable.
  umask(022);
  StartConsoleWith(WebBackend());
  RunProgram(editor, argc, argv);
}
