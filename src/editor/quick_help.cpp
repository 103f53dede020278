// The quick help: one screen of fixed text, left with Enter.
#include <array>

#include "console/console.h"
#include "console/pc_keyboard.h"
#include "editor/editor.h"

namespace {

// The column counts from 1, as on the screen.
struct HelpText {
  int column;
  std::string_view text;
};

// Each help row as its texts and the columns they begin at; at most four texts a row.
using HelpRow = std::array<HelpText, 4>;

// Texts in a row must stand in rising columns without overlap, since WriteHelpRow only moves
// forward. They must also end before column 80: a full row would wrap, and the line end after it
// would then skip a row.
constexpr std::array<HelpRow, 25> HelpRows = {{
    {{{27, "----------------------------"}}},
    {{{25, "Quibrix level maker!v1.0"}}},
    {{{26, CreditLine}}},
    {{}},
    {{{3, "Note: If there is not a"}, {33, "BRICKS ARE:"}, {53, "Note: Level numbers"}}},
    {{{3, "valid QXLEVELS.85S file"}, {32, "A,00: Blank"}, {53, "are one higher than"}}},
    {{{3, "in the current directory"}, {32, "S,01: Breakable"}, {53, "what it will appear as"}}},
    {{{3, "the default 25 levels are"}, {32, "D,10: UnBreakable"}, {53, "in Quibrix."}}},
    {{{3, "loaded."}, {32, "F,11: Bonus"}, {53, "Ex. Level1(Here)=Level0(QX)"}}},
    {{}},
    {{{3, "Space \"toggles\" the current block. In other words, if it was 00 before,"}}},
    {{{2, "now it's 01, if a 01 before, now it's a 10, etc.."}}},
    {{}},
    {{{2, "A,S,D,F simply set the current brick to the approprate value."}}},
    {{}},
    {{{2, "Number: Sets the current: To:"}, {38, "Note: Empty levels are not permitted."}}},
    {{{2, "1"}, {10, "Row"}, {31, "A"}, {38, "If you attempt to change levels or"}}},
    {{{2, "2"}, {10, "Column"}, {31, "A"}, {38, "save changes with an empty level on"}}},
    {{{2, "3"}, {10, "Row"}, {31, "S"}, {38, "the screen, it will be replaced with"}}},
    {{{2, "4"}, {10, "Column"}, {31, "S"}, {38, "the appropriate level from the origional"}}},
    {{{2, "5"}, {10, "Row"}, {31, "D"}, {38, "25 that came with Quibrix."}}},
    {{{2, "6"}, {10, "Column"}, {31, "D"}, {38, "(A level must contain at least"}}},
    {{{2, "7"}, {10, "Row"}, {31, "F"}, {38, "ONE breakable brick to not be empty.)"}}},
    {{{2, "8"}, {10, "Column"}, {31, "F"}}},
    {{{32, "<Press Enter>"}}},
}};

// Tracks the next free column and pads with blanks up to each text. For the row of key 1: one
// blank, "1" at column 2, seven blanks, "Row" at 10, eighteen blanks, "A" at 31, six blanks, then
// the note at 38.
void WriteHelpRow(Console& console, const HelpRow& row) {
  int column = 1;
  for (const HelpText& item : row) {
    // Unused places in a row hold an empty text; a row made only of them writes nothing, and its
    // line end leaves the blank row.
    if (item.text.empty()) continue;
    for (; column < item.column; ++column) WriteText(console, ' ');
    WriteText(console, item.text);
    column += static_cast<int>(item.text.size());
  }
}

}  // namespace

// Touches only the screen, so the level and cursor are unchanged on return. The cursor block is
// left to RunEditor, which draws it once no further key is waiting.
void ShowQuickHelp(EditorState& editor) {
  SetBackgroundColor(editor.console, ColorLightGrey);
  SetTextColor(editor.console, ColorBlack);
  ClearScreen(editor.console);
  for (size_t i = 0; i < HelpRows.size(); ++i) {
    WriteHelpRow(editor.console, HelpRows[i]);
    if (i + 1 < HelpRows.size()) WriteLineEnd(editor.console);  // the last row ends without one: no scroll
  }
  WaitForEnter(editor.console);
  ClearScreen(editor.console);
  // The light grey background set for the help must still be in force here, as DrawMainScreen does
  // not set it for its header. DrawGrid comes second to restore the position line on row 6.
  DrawMainScreen(editor);
  DrawGrid(editor);
}

// Other keys are read and dropped, so they do not act on the editor afterwards. Enter is consumed
// too; left for the key loop, its code would jump to a level.
void WaitForEnter(Console& console) {
  while (ReadKeyCode(console) != EnterCode) {
  }
}
