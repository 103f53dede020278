// The editor screen: header, level indicator, hints, legend, grid lines and the position line.
#include <array>

#include "console/console.h"
#include "editor/editor.h"
#include "level/level.h"
#include "level/text_forms.h"

namespace {

// Glyph of each brick code: blank, light, medium and dark shade.
constexpr std::array<uint8_t, 4> BrickGlyphs = {GlyphBlank, GlyphLightShade, GlyphMediumShade, GlyphDarkShade};

// The text starts at column 6 and has to end before the hint that DrawMainScreen puts on the same
// row. The tightest is row 19, where 24 characters end at column 29 and the hint begins at 32.
struct LegendLine {
  int row;
  uint8_t glyph;
  std::string_view text;
};

constexpr std::array<LegendLine, 5> Legend = {{
    {15, GlyphBlank, "Is an empty space."},
    {17, GlyphLightShade, "Is a normal brick."},
    {19, GlyphMediumShade, "Is an unbreakable brick."},
    {21, GlyphDarkShade, "Is a bonus brick."},
    {23, GlyphFullBlock, "Is where you currently are in the map."},
}};

// A brick is three columns wide on the screen, which is why the cursor moves sideways in steps of
// 3.
void WriteGlyphThrice(uint8_t glyph) {
  for (int i = 0; i < 3; ++i) WriteText(glyph);
}

void WriteBlanks(int count) {
  for (int i = 0; i < count; ++i) WriteText(' ');
}

// The blanks are written, not skipped, so the text starts at column blanks + 1: 26 blanks put it
// at column 27.
void WriteHeaderLine(int row, int blanks, std::string_view text) {
  MoveCursor(1, row);
  WriteBlanks(blanks);
  WriteText(text);
  WriteLineEnd();
}

void WriteHintAt(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  WriteText(text);
  WriteLineEnd();
}

}  // namespace

// Only the level indicator is redrawn here. The bricks of the new level appear when the caller
// draws the grid.
void ShowLevel(EditorState& editor, int16_t level) {
  LoadLevel(editor.levels, level);
  SetTextColor(ColorBlack);
  SetBackgroundColor(ColorWhite);  // the console keeps the low three bits: light grey
  WriteLevelIndicator(editor);
  StopOnPendingIoError();
}

void WriteLevelIndicator(const EditorState& editor) {
  MoveCursor(27, 15);
  WriteText("Current level=");
  // Levels count from 0 inside and from 1 on the screen: 0 shows as 1, 24 as 25.
  WriteNumber(editor.levels.CurrentLevel + 1);
  WriteText(' ');  // clears the second digit when a one-digit number follows a two-digit one
  WriteLineEnd();
}

// The header and hints are black on whatever background the caller has set, so that has to be a
// light one. The legend then leaves white on black behind.
void DrawMainScreen(const EditorState& editor) {
  SetTextColor(ColorBlack);
  WriteHeaderLine(1, 26, "----------------------------");
  WriteHeaderLine(2, 24, "Quibrix level maker!v1.0");
  WriteHeaderLine(3, 25, CreditLine);
  WriteHeaderLine(4, 19, "Space to toggle block. A-F to set a block.");
  WriteHeaderLine(5, 23, "-/+ to cycle levels.  Esc to quit.");
  WriteHeaderLine(6, 19, "1-8 odds to set rows and evens for columns.");

  WriteLevelIndicator(editor);

  WriteHintAt(27, 17, "Alt+[Level number] to go straight to level.");
  WriteHintAt(32, 19, "Press \"Q\" to exit and save levels.");
  WriteHintAt(32, 21, "Press \"h\" for quick help.");

  SetTextColor(ColorWhite);
  SetBackgroundColor(ColorBlack);
  for (const LegendLine& line : Legend) {
    MoveCursor(2, line.row);
    WriteGlyphThrice(line.glyph);
    WriteHintAt(6, line.row, line.text);
  }
}

void DrawGrid(EditorState& editor) {
  SetTextColor(ColorWhite);
  MoveCursor(1, TopRow);
  // Six lines of exactly 80 characters; the console's wrap starts each on the next row.
  for (int row = 1; row <= LevelRows; ++row) {
    // The margin takes 1 column, the 12 bricks 36 and DrawRowText the other 43. A change to one
    // width must be made up in another, or the rows drift apart.
    SetBackgroundColor(ColorLightGrey);
    WriteText(' ');
    SetBackgroundColor(ColorBlack);
    for (int brick = 1; brick <= RowBricks; ++brick)
      WriteGlyphThrice(BrickGlyphs[BrickAt(editor.levels.EditGrid, row, brick)]);
    DrawRowText(editor, row);
  }
  FindGridPosition(editor);
  DrawPositionLine(editor);
}

// Bricks start at column 2, and each holds two bit cells. CursorX 2 gives bit column 1, 5 gives 3
// and 35 gives 23, so the result is the odd first cell of the pair that SetBrick writes.
void FindGridPosition(EditorState& editor) {
  editor.CurrentBitColumn = static_cast<int16_t>(((editor.CursorX + 1) / 3) * 2 - 1);
  editor.CurrentRow = static_cast<int16_t>(editor.CursorY - (TopRow - 1));
}

void DrawPositionLine(const EditorState& editor) {
  SetTextColor(ColorWhite);
  SetBackgroundColor(ColorBlack);
  MoveCursor(2, 6);
  WriteText("X=");
  WriteNumber(editor.CurrentBitColumn);
  WriteText(' ');  // the trailing blanks cover a digit freed by a shorter number
  WriteText("Y=");
  WriteNumber(editor.CurrentRow);
  WriteText(' ');
  WriteLineEnd();
}

// Writes from where the cursor stands, so it must follow the row's bricks directly.
void DrawRowText(const EditorState& editor, int row) {
  RowTexts texts = RowToHexText(editor.levels.EditGrid, row);
  SetBackgroundColor(ColorLightGrey);
  SetTextColor(ColorWhite);
  WriteText(' ');
  SetBackgroundColor(ColorBlack);
  WriteText(".db $");
  WriteText(texts.RowHexTexts[0].View());
  WriteText(" $");
  WriteText(texts.RowHexTexts[1].View());
  WriteText(" $");
  WriteText(texts.RowHexTexts[2].View());
  SetBackgroundColor(ColorLightGrey);
  WriteText(' ');
  SetBackgroundColor(ColorBlack);
  for (int j = 0; j < 3; ++j) {
    if (j > 0) WriteText(' ');
    WriteText(texts.HighNibbleTexts[j].View());
    WriteText(texts.LowNibbleTexts[j].View());
  }
}

// Sets no colours and relies on the white on black that DrawPositionLine leaves. It must come
// after DrawGrid, which would paint over the block.
void DrawCursorBlock(const EditorState& editor) {
  MoveCursor(editor.CursorX, editor.CursorY);
  WriteGlyphThrice(GlyphFullBlock);
}
