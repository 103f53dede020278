// The key loop: cursor moves, grid edits, level changes and the two ways out, driven by key codes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/pc_keyboard.h"
#include "driver/program.h"
#include "editor/editor.h"
#include "files/asm_writer.h"
#include "files_support.h"
#include "level/level.h"
#include "support/editor_start.h"
#include "support/test_backend.h"
#include "test_support.h"

namespace {

// Runs the program on the built-in levels with these keys; the run ends with a break when
// they are used up (status 255) unless a key ended it before.
int RunKeys(TestBackend& backend, const std::vector<int>& keys) {
  for (int key : keys) backend.QueueKeys({key});
  return RunProgramWith(backend);
}

// The key codes as a failure names them: printable ones as themselves, the rest as numbers.
std::string KeysText(const std::vector<int>& keys) {
  std::string text = "keys";
  for (int key : keys) {
    text += ' ';
    if (key > ' ' && key < 127)
      text += static_cast<char>(key);
    else
      text += std::to_string(key);
  }
  return text;
}

std::vector<int> Repeat(int key, int times) { return std::vector<int>(static_cast<size_t>(times), key); }

std::string PackedRowBits(const PackedRow& packed) {
  std::string bits;
  for (uint8_t byte : packed)
    for (int bit = 7; bit >= 0; --bit) bits += ((byte >> bit) & 1) ? '1' : '0';
  return bits;
}

struct NavigationCase {
  const char* name;
  std::vector<int> keys;
  int cursorX, cursorY, level;  // level as the user sees it
};

TEST(KeyCommands, CursorAndLevelNavigation) {
  const NavigationCase cases[] = {
      {"right", {'M'}, 5, 8, 1},
      {"left wraps to the last brick", {'K'}, 35, 8, 1},
      {"right wraps to the first brick", Repeat('M', 12), 2, 8, 1},
      {"up wraps to the bottom row", {'H'}, 2, 13, 1},
      {"down", {'P'}, 2, 9, 1},
      {"down wraps to the top row", Repeat('P', 6), 2, 8, 1},
      {"Up key is 0 then 72", {0, 72}, 2, 13, 1},
      {"Down key", {0, 80}, 2, 9, 1},
      {"Left key", {0, 75}, 35, 8, 1},
      {"Right key", {0, 77}, 5, 8, 1},
      {"= steps to the next level", {'='}, 2, 8, 2},
      {"- on level 1 goes to level 25", {'-'}, 2, 8, 25},
      {"= on level 25 goes to level 1", {'-', '='}, 2, 8, 1},
      {"+ does nothing", {'+'}, 2, 8, 1},
      {"Enter jumps to level 13", {EnterCode}, 2, 8, 13},
      {"Tab jumps to level 9", {TabCode}, 2, 8, 9},
      {"Backspace jumps to level 8", {BackspaceCode}, 2, 8, 8},
      {"Ctrl+A jumps to level 1", {'=', 1}, 2, 8, 1},
      {"Ctrl+Y jumps to level 25", {25}, 2, 8, 25},
      {"Ctrl+Z does nothing", {26}, 2, 8, 1},
      {"F3 steps like =", {0, 61}, 2, 8, 2},
      {"Alt+X steps back like -", {0, 45}, 2, 8, 25},
      {"Shift+Tab jumps to level 15", {0, 15}, 2, 8, 15},
      {"Alt+P jumps to level 25", {0, 25}, 2, 8, 25},
      {"the cursor keeps its place across a level change", {'M', 'P', '='}, 5, 9, 2},
  };
  for (const NavigationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestBackend backend;
    EXPECT_EQ(RunKeys(backend, c.keys), 255);
    EXPECT_EQ(testEditor.CursorX, c.cursorX);
    EXPECT_EQ(testEditor.CursorY, c.cursorY);
    EXPECT_EQ(testEditor.levels.CurrentLevel + 1, c.level);
    EXPECT_EQ(ScreenText(backend.lastFrame, testEditor.CursorX, testEditor.CursorY, 3), "\xDB\xDB\xDB");
    EXPECT_EQ(ScreenText(backend.lastFrame, 27, 15, 17),
              "Current level=" + std::to_string(c.level) + (c.level < 10 ? "  " : " "));
  }
}

TEST(KeyCommands, PositionLineShowsBitColumnAndRow) {
  TestBackend backend;
  RunKeys(backend, {'K', 'H'});
  EXPECT_EQ(ScreenText(backend.lastFrame, 2, 6, 10), "X=23 Y=6  ");
  TestBackend shrink;
  RunKeys(shrink, {'K', 'H', 'K', 'K', 'K', 'K', 'K', 'K', 'K'});  // X=23 to X=9
  EXPECT_EQ(ScreenText(shrink.lastFrame, 2, 6, 10), "X=9 Y=6   ");
}

TEST(KeyCommands, SetBrickAndCycle) {
  struct Case {
    std::vector<int> keys;
    const char* firstBrick;  // cells 1 and 2 of row 1
  };
  const Case cases[] = {
      {{'a'}, "00"}, {{'A'}, "00"}, {{'a', 's'}, "01"}, {{'S', 'd'}, "10"}, {{'D'}, "10"},
      {{'f'}, "11"}, {{'F'}, "11"}, {{0, 83}, "01"},  // Del sets a normal brick like S
      {{' '}, "10"}, {{' ', ' '}, "11"}, {{' ', ' ', ' '}, "00"}, {{' ', ' ', ' ', ' '}, "01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KeysText(c.keys));
    TestBackend backend;
    RunKeys(backend, c.keys);
    EXPECT_EQ(GridRowBits(1).substr(0, 2), c.firstBrick);
    EXPECT_EQ(GridRowBits(1).substr(2), "0101000100000100010101");  // the rest of 54 41 15
  }
}

TEST(KeyCommands, FillRowsAndColumns) {
  struct Case {
    std::vector<int> keys;
    int row;
    const char* bits;
    const char* hex;  // the hexadecimal text of row 1 on screen
  };
  const Case cases[] = {
      {{'1'}, 1, "000000000000000000000000", ".db $00 $00 $00"},
      {{'1', '3'}, 1, "010101010101010101010101", ".db $55 $55 $55"},
      {{'5'}, 1, "101010101010101010101010", ".db $AA $AA $AA"},
      {{'7'}, 1, "111111111111111111111111", ".db $FF $FF $FF"},
      {{'P', '7'}, 2, "111111111111111111111111", ".db $54 $41 $15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KeysText(c.keys));
    TestBackend backend;
    RunKeys(backend, c.keys);
    EXPECT_EQ(GridRowBits(c.row), c.bits);
    EXPECT_EQ(ScreenText(backend.lastFrame, 39, 8, 15), c.hex);
  }

  // Columns: "8" on brick 12 sets cells 23 and 24 in all rows and nothing else.
  TestBackend last;
  RunKeys(last, {'K', '8'});
  for (int row = 1; row <= LevelRows; ++row)
    EXPECT_EQ(GridRowBits(row), PackedRowBits(DefaultLevels[0][row - 1]).substr(0, 22) + "11") << row;
  for (int key : {'2', '4', '6'}) {
    SCOPED_TRACE(KeysText({'M', key}));
    TestBackend backend;
    RunKeys(backend, {'M', key});
    int code = (key - '2') / 2;  // 0 none, 1 normal, 2 unbreakable
    for (int row = 1; row <= LevelRows; ++row) {
      EXPECT_EQ(GridCell(testEditor.levels.EditGrid, row, 3), (code >> 1) & 1) << "row " << row;
      EXPECT_EQ(GridCell(testEditor.levels.EditGrid, row, 4), code & 1) << "row " << row;
    }
  }
}

TEST(KeyCommands, LeavingALevelStoresItAndRestoresAnEmptyOne) {
  // An edit survives a round trip through another level.
  TestBackend edited;
  RunKeys(edited, {'7', '=', '-'});
  EXPECT_EQ(testEditor.levels.LevelStore[0][0], (PackedRow{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(GridRowBits(1), std::string(24, '1'));

  // Every row emptied, then left: level 1 comes back as built in.
  std::vector<int> keys;
  for (int row = 0; row < 6; ++row) keys.insert(keys.end(), {'1', 'P'});
  keys.push_back('=');
  TestBackend emptied;
  RunKeys(emptied, keys);
  EXPECT_EQ(testEditor.levels.LevelStore[0], DefaultLevels[0]);

  // Only bonus bricks left, then a jump to the level on screen: it is stored and reloaded.
  keys.clear();
  for (int row = 0; row < 6; ++row) keys.insert(keys.end(), {'7', 'P'});
  keys.push_back(1);
  TestBackend rejumped;
  RunKeys(rejumped, keys);
  EXPECT_EQ(testEditor.levels.CurrentLevel, 0);
  EXPECT_EQ(GridRowBits(1), "010101000100000100010101");
  EXPECT_EQ(ScreenText(rejumped.lastFrame, 39, 8, 15), ".db $54 $41 $15");
}

// A jump to the level on screen stores it first like any level change: its edits stay on screen,
// in the grid, and in the store (which a level left alone would not hold yet).
TEST(KeyCommands, AJumpToTheLevelOnScreenKeepsItsEdits) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int level;             // as the user sees it
    PackedRow editedRow;  // row 1 after the edit
    const char* hex;       // its text on screen
  };
  const Case cases[] = {
      {"Ctrl+A on level 1", {'7', 1}, 1, {0xFF, 0xFF, 0xFF}, ".db $FF $FF $FF"},
      {"Enter on level 13", {EnterCode, '5', EnterCode}, 13, {0xAA, 0xAA, 0xAA}, ".db $AA $AA $AA"},
      {"Alt+P (0, 25) on level 25", {'-', '3', 0, 25}, 25, {0x55, 0x55, 0x55}, ".db $55 $55 $55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBackend backend;
    RunKeys(backend, c.keys);
    EXPECT_EQ(testEditor.levels.CurrentLevel + 1, c.level);
    EXPECT_EQ(testEditor.levels.LevelStore[c.level - 1][0], c.editedRow);
    EXPECT_EQ(GridRowBits(1), PackedRowBits(c.editedRow));
    EXPECT_EQ(ScreenText(backend.lastFrame, 39, 8, 15), c.hex);
    EXPECT_EQ(ScreenText(backend.lastFrame, 2, 8, 3), "\xDB\xDB\xDB");
  }
}

class KeyCommandsSaving : public InScratchDirectory {};

TEST_F(KeyCommandsSaving, QuitAndSaveStoresTheLevelOnScreen) {
  for (const std::vector<int>& quit : {std::vector<int>{'q'}, {'Q'}, {0, 81}}) {
    SCOPED_TRACE(KeysText(quit));
    TestBackend backend;
    std::vector<int> keys = {'7'};
    keys.insert(keys.end(), quit.begin(), quit.end());
    keys.push_back('=');  // never read: the loop has ended
    EXPECT_EQ(RunKeys(backend, keys), 2);
    EXPECT_EQ(testEditor.end, RunEnd::QuitAndSave);
    EXPECT_EQ(testEditor.levels.LevelStore[0][0], (PackedRow{0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(backend.showedFinalScreen);
  }
}

TEST(KeyCommands, EscapeKeepsEditsOfTheLevelOnScreenOutOfTheStore) {
  TestBackend backend;
  EXPECT_EQ(RunKeys(backend, {'7', '=', '7', EscCode}), 0);
  EXPECT_EQ(testEditor.end, RunEnd::Quit);
  EXPECT_EQ(testEditor.levels.LevelStore[0][0], (PackedRow{0xFF, 0xFF, 0xFF}));  // left earlier: stored
  EXPECT_EQ(testEditor.levels.LevelStore[1][0], DefaultLevels[1][0]);           // on screen at Esc: not stored
}

// The key loop leaves out the grid for a key while the next one waits; the screen after the last
// key, and everything the keys change, must be what a redraw after every key gives.
struct Outcome {
  int status;  // -1: the key loop returned
  ScreenGrid screen;
  std::array<PackedLevel, LevelCount> store;
  RunEnd end;
  int16_t cursorX, cursorY, level;
};

// The key loop alone, on the built-in levels: the screen is the editor's when it returns.
Outcome RunEditorWith(const std::vector<int>& keys, bool leaveOutForWaitingKeys) {
  TestBackend backend;
  backend.reportsWaitingKeys = leaveOutForWaitingKeys;
  for (int key : keys) backend.QueueKeys({key});
  StartEditorOnBuiltInLevels(backend);
  int status = -1;
  try {
    RunEditor(testEditor);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  const EditorState& e = testEditor;
  return {status, ConsoleScreen(testEditor.console), e.levels.LevelStore, e.end, e.CursorX, e.CursorY,
          e.levels.CurrentLevel};
}

TEST(KeyCommands, RedrawsLeftOutForWaitingKeysEndOnTheSameScreen) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  std::vector<int> emptyThenLeave;
  for (int row = 0; row < 6; ++row) emptyThenLeave.insert(emptyThenLeave.end(), {'1', 'P'});
  emptyThenLeave.insert(emptyThenLeave.end(), {'M', '=', '-', EscCode});
  const Case cases[] = {
      // X=11 drawn in passing leaves its trailing blank black at column 10 of row 6.
      {"a two-digit X in passing, then a one-digit one", {'M', 'M', 'M', 'M', 'M', 'K', EscCode}},
      {"edits and level changes, then quit-and-save", {'s', ' ', '3', 'P', '8', '=', 'f', TabCode, '-', 'q'}},
      {"an emptied level left and restored", emptyThenLeave},
      {"the help in between, with keys waiting in it", {'M', 'h', 'x', 'M', EnterCode, 'P', 'd', EscCode}},
      {"the help as the last key", {'P', 'P', 'h'}},
      {"extended keys", {0, 77, 0, 80, 0, 61, 0, 15, EscCode}},
      {"keys run out: the break ends the run", {'M', 'P', '=', ' '}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome everyKey = RunEditorWith(c.keys, false);
    Outcome leftOut = RunEditorWith(c.keys, true);
    EXPECT_EQ(leftOut.status, everyKey.status);
    EXPECT_TRUE(leftOut.screen == everyKey.screen) << VisibleDifference(leftOut.screen, everyKey.screen);
    EXPECT_EQ(leftOut.store, everyKey.store);
    EXPECT_EQ(leftOut.end, everyKey.end);
    EXPECT_EQ(leftOut.cursorX, everyKey.cursorX);
    EXPECT_EQ(leftOut.cursorY, everyKey.cursorY);
    EXPECT_EQ(leftOut.level, everyKey.level);
  }
}

TEST(KeyCommands, LowerCaseHOpensHelpUpperCaseHMovesUp) {
  TestBackend help;
  RunKeys(help, {'h'});
  EXPECT_EQ(testEditor.CursorY, 8);
  EXPECT_EQ(ScreenText(help.lastFrame, 32, 25, 13), "<Press Enter>");

  TestBackend up;
  RunKeys(up, {'H'});
  EXPECT_EQ(testEditor.CursorY, 13);  // wrapped from the top row to the bottom one
  EXPECT_EQ(ScreenText(up.lastFrame, 32, 25, 13), std::string(13, ' '));  // no help
  EXPECT_EQ(ScreenText(up.lastFrame, 2, 13, 3), "\xDB\xDB\xDB");
}

// A bound code that is also a scan code binds that scan code's key as well. These are the keys so
// bound on purpose: the cursor keys, and the keys whose scan code is a bound character's code (PgDn
// quits and saves like "Q", F3 steps like "=", Shift+Tab and Alt+Q..Alt+P jump to levels 15..25).
// A new binding on any other scan code binds a second key that nobody chose, as "C" would F9.
TEST(KeyTable, BindsScanCodesOnlyWhereMeant) {
  struct Shared {
    int code;
    const char* keys;
  };
  const Shared meant[] = {
      {15, "Shift+Tab, level 15"}, {16, "Alt+Q, level 16"}, {17, "Alt+W, level 17"},
      {18, "Alt+E, level 18"}, {19, "Alt+R, level 19"}, {20, "Alt+T, level 20"},
      {21, "Alt+Y, level 21"}, {22, "Alt+U, level 22"}, {23, "Alt+I, level 23"},
      {24, "Alt+O, level 24"}, {25, "Alt+P, level 25"}, {' ', "Alt+D, Space"},
      {'-', "Alt+X, -"}, {'1', "Alt+N, 1"}, {'2', "Alt+M, 2"},
      {'7', "Alt+keypad *, 7"}, {'=', "F3, ="}, {'A', "F7, A"},
      {'D', "F10, D"}, {ScanUp, "Up, H"}, {ScanLeft, "Left, K"},
      {ScanRight, "Right, M"}, {ScanDown, "Down, P"}, {'Q', "PgDn, Q"},
      {'S', "Del, S"}, {'a', "Ctrl+F4, a"}, {'d', "Ctrl+F7, d"},
      {'f', "Ctrl+F9, f"}, {'h', "Alt+F1, h"}, {'q', "Alt+F10, q"},
  };
  std::array<bool, 256> expected{};
  for (const Shared& s : meant) expected[s.code] = true;
  for (const KeyBinding& binding : KeyTable()) {
    SCOPED_TRACE("key code " + std::to_string(binding.code));
    EXPECT_EQ(ScanCodesGiven[binding.code], expected[binding.code])
        << (expected[binding.code] ? "meant to bind a scan code too, but no key gives it"
                                   : "also the scan code of a key nobody bound");
  }
}

}  // namespace
