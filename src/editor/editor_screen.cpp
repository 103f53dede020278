// The editor screen: header, level indicator, hints, legend, grid lines and the position line.
#include <array>

#include "console/console.h"
#include "editor/editor.h"
#include "level/level.h"
#include "level/text_forms.h"

namespace {

// Glyph of each brick code: blank, light, medium and dark shade.
constexpr std::array<uint8_t, 4> BrickGlyphs = {GlyphBlank, GlyphLightShade, GlyphMediumShade, GlyphDarkShade};

struct LegendLine {
  int row;
  uint8_t glyph;
  std::string_view text;
};

// The first four entries pair the glyphs with brick codes 0 to 3 in the order of BrickGlyphs, so a
// change to one table needs the same change in the other. The fifth is the glyph DrawCursorBlock
// writes.
constexpr std::array<LegendLine, 5> Legend = {{
    {15, GlyphBlank, "Is an empty space."},
    {17, GlyphLightShade, "Is a normal brick."},
    {19, GlyphMediumShade, "Is an unbreakable brick."},
    {21, GlyphDarkShade, "Is a bonus brick."},
    {23, GlyphFullBlock, "Is where you currently are in the map."},
}};

// A brick is three columns wide, so one call fills one brick and leaves the console's cursor where
// the next begins.
void WriteGlyphThrice(Console& console, uint8_t glyph) {
  for (int i = 0; i < 3; ++i) WriteText(console, glyph);
}

void WriteBlanks(Console& console, int count) {
  for (int i = 0; i < count; ++i) WriteText(console, ' ');
}

// The blanks are written, not skipped, so columns 1 to `blanks` of the row are overwritten. On row
// 6 that covers the position line, which therefore has to be drawn after the header.
void WriteHeaderLine(Console& console, int row, int blanks, std::string_view text) {
  MoveCursor(console, 1, row);
  WriteBlanks(console, blanks);
  WriteText(console, text);
  WriteLineEnd(console);
}

void WriteHintAt(Console& console, int column, int row, std::string_view text) {
  MoveCursor(console, column, row);
  WriteText(console, text);
  WriteLineEnd(console);
}

}  // namespace

// The grid is not redrawn here: in the key loop, RunEditor's next DrawGrid shows the loaded
// bricks.
void ShowLevel(EditorState& editor, int16_t level) {
  LoadLevel(editor.levels, level);
  SetTextColor(editor.console, ColorBlack);
  SetBackgroundColor(editor.console, ColorWhite);  // the console keeps the low three bits: light grey
  WriteLevelIndicator(editor);
  StopOnPendingIoError(editor.console);
}

void WriteLevelIndicator(EditorState& editor) {
  MoveCursor(editor.console, 27, 15);
  WriteText(editor.console, "Current level=");
  // CurrentLevel counts from 0, so stored level 0 shows as 1 and 24 as 25.
  WriteNumber(editor.console, editor.levels.CurrentLevel + 1);
  WriteText(editor.console, ' ');  // clears the second digit when a one-digit number follows a two-digit one
  WriteLineEnd(editor.console);
}

// Sets only the text colour for the header and hints. The background is the one the caller left in
// force, which ShowQuickHelp makes light grey before its call.
void DrawMainScreen(EditorState& editor) {
  SetTextColor(editor.console, ColorBlack);
  WriteHeaderLine(editor.console, 1, 26, "----------------------------");
  WriteHeaderLine(editor.console, 2, 24, "Quibrix level maker!v1.0");
  WriteHeaderLine(editor.console, 3, 25, CreditLine);
  WriteHeaderLine(editor.console, 4, 19, "Space to toggle block. A-F to set a block.");
  WriteHeaderLine(editor.console, 5, 23, "-/+ to cycle levels.  Esc to quit.");
  WriteHeaderLine(editor.console, 6, 19, "1-8 odds to set rows and evens for columns.");

  WriteLevelIndicator(editor);

  WriteHintAt(editor.console, 27, 17, "Alt+[Level number] to go straight to level.");
  // Starts at column 32 because the legend text on this row runs from column 6 to 29.
  WriteHintAt(editor.console, 32, 19, "Press \"Q\" to exit and save levels.");
  WriteHintAt(editor.console, 32, 21, "Press \"h\" for quick help.");

  SetTextColor(editor.console, ColorWhite);
  SetBackgroundColor(editor.console, ColorBlack);
  for (const LegendLine& line : Legend) {
    MoveCursor(editor.console, 2, line.row);
    WriteGlyphThrice(editor.console, line.glyph);
    WriteHintAt(editor.console, 6, line.row, line.text);
  }
}

// Needs a cursor already placed on a brick: from a fresh state's CursorX 0 and CursorY 0,
// FindGridPosition would give column -1 and row -7, which no edit can use.
void DrawGrid(EditorState& editor) {
  SetTextColor(editor.console, ColorWhite);
  MoveCursor(editor.console, 1, TopRow);
  // Six lines of exactly 80 characters; the console's wrap starts each on the next row.
  for (int row = 1; row <= LevelRows; ++row) {
    SetBackgroundColor(editor.console, ColorLightGrey);
    WriteText(editor.console, ' ');
    SetBackgroundColor(editor.console, ColorBlack);
    // The brick code indexes four glyphs without a check, so the grid must yield codes 0 to 3.
    for (int brick = 1; brick <= RowBricks; ++brick)
      WriteGlyphThrice(editor.console, BrickGlyphs[BrickAt(editor.levels.EditGrid, row, brick)]);
    DrawRowText(editor, row);
  }
  FindGridPosition(editor);
  DrawPositionLine(editor);
}

void FindGridPosition(EditorState& editor) {
  // Integer division numbers the bricks from 1, and each brick takes two cells, of which this is
  // the first. CursorX 2 gives 3 / 3 = 1 and cell 1; CursorX 35 gives 36 / 3 = 12 and cell 23.
  editor.CurrentBitColumn = static_cast<int16_t>(((editor.CursorX + 1) / 3) * 2 - 1);
  editor.CurrentRow = static_cast<int16_t>(editor.CursorY - (TopRow - 1));
}

// Sets its own colours because RunEditor also calls it without DrawGrid when another key is
// waiting.
void DrawPositionLine(EditorState& editor) {
  SetTextColor(editor.console, ColorWhite);
  SetBackgroundColor(editor.console, ColorBlack);
  MoveCursor(editor.console, 2, 6);
  WriteText(editor.console, "X=");
  WriteNumber(editor.console, editor.CurrentBitColumn);
  WriteText(editor.console, ' ');  // the trailing blanks cover a digit freed by a shorter number
  WriteText(editor.console, "Y=");
  WriteNumber(editor.console, editor.CurrentRow);
  WriteText(editor.console, ' ');
  WriteLineEnd(editor.console);
}

// Continues the line DrawGrid has begun, with no cursor move: the grey cell and twelve bricks take
// columns 1 to 37, and this text must fill exactly 38 to 80. One character more or less would
// shift the rows below.
void DrawRowText(EditorState& editor, int row) {
  RowTexts texts = RowToHexText(editor.levels.EditGrid, row);
  SetBackgroundColor(editor.console, ColorLightGrey);
  SetTextColor(editor.console, ColorWhite);
  WriteText(editor.console, ' ');
  SetBackgroundColor(editor.console, ColorBlack);
  WriteText(editor.console, ".db $");
  WriteText(editor.console, texts.RowHexTexts[0].View());
  WriteText(editor.console, " $");
  WriteText(editor.console, texts.RowHexTexts[1].View());
  WriteText(editor.console, " $");
  WriteText(editor.console, texts.RowHexTexts[2].View());
  SetBackgroundColor(editor.console, ColorLightGrey);
  WriteText(editor.console, ' ');
  SetBackgroundColor(editor.console, ColorBlack);
  for (int j = 0; j < 3; ++j) {
    if (j > 0) WriteText(editor.console, ' ');
    WriteText(editor.console, texts.HighNibbleTexts[j].View());
    WriteText(editor.console, texts.LowNibbleTexts[j].View());
  }
}

// Must follow DrawGrid, which would otherwise paint the brick over it. It sets no colours and uses
// the white on black that DrawPositionLine leaves.
void DrawCursorBlock(EditorState& editor) {
  MoveCursor(editor.console, editor.CursorX, editor.CursorY);
  WriteGlyphThrice(editor.console, GlyphFullBlock);
}
