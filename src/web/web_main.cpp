// qxedit in a browser: the same program flow on the page's backend. The page passes the level
// file, if one was opened, as the one argument, and hands its key events to WebKeyEvent.
#include <emscripten.h>
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "console/console.h"
#include "console/pc_keyboard.h"
#include "driver/program.h"
#include "files/safe_save.h"
#include "files/source_reader.h"
#include "files/ti85_writer.h"
#include "level/level.h"
#include "web/web_backend.h"
#include "web/web_keys.h"

namespace {

WebKeyState keyState;
SourceFile savedSource;  // large: kept out of the stack
// The page writes an event's key and code here before it calls WebKeyEvent.
std::array<char, 64> keyText{};
std::array<char, 64> codeText{};

// clang-format off
EM_JS(void, QueuePageKey, (int code), { Module.qxQueueKey(code); });
// clang-format on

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
  StartConsoleWith(WebBackend(), ProgramName);
  static EditorState editor;
  RunProgram(editor, argc, argv);
}
