// The level set as a PNG picture: a title line (the file's name), a legend of the four bricks,
// then the 25 levels five across, each under its number, each brick a block of its kind's colour.
// The four colours stay apart in grey scale too, so that a printout or a grey-scale display
// still tells the kinds apart.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "level/level.h"

struct PictureColour {
  uint8_t red, green, blue;
};

// In the order of the brick codes: none, normal, unbreakable, bonus.
constexpr std::array<PictureColour, 4> BrickColours = {{
    {238, 238, 238},  // none: the wall's background
    {232, 168, 56},   // normal: sand
    {48, 48, 56},     // unbreakable: dark slate
    {40, 110, 232},   // bonus: blue
}};

// In the legend, after each brick's colour.
constexpr std::array<const char*, 4> BrickNames = {"none", "normal", "unbreakable", "bonus"};

// Text: printable ASCII in glyphs of 5 x 8 dots (the last row for descenders), drawn at TextDot
// pixels a dot.
constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 8;
constexpr int TextDot = 2;
constexpr int TextAdvance = (GlyphWidth + 1) * TextDot;  // a glyph and a space
constexpr int TextHeight = GlyphHeight * TextDot;
using Glyph = std::array<uint8_t, GlyphHeight>;  // rows top first, the leftmost dot in bit 4
// The glyph of a printable ASCII character; '?' for any other byte.
const Glyph& GlyphOf(char c);

// The layout, in pixels: a brick and the mortar right and below it; a level framed; the margins.
constexpr int BrickPitchX = 15;
constexpr int BrickPitchY = 8;
constexpr int Mortar = 1;
constexpr int Frame = 2;
constexpr int Margin = 12;
constexpr int TitleHeight = TextHeight + 8;   // the file's name
constexpr int LegendHeight = TextHeight + 8;  // the four bricks
constexpr int LabelHeight = 20;               // the level's number above it
constexpr int PictureLevelsAcross = 5;
constexpr int LevelPixelWidth = 2 * Frame + Mortar + RowBricks * BrickPitchX;  // 185
constexpr int LevelPixelHeight = 2 * Frame + Mortar + LevelRows * BrickPitchY;
constexpr int PictureWidth = Margin + PictureLevelsAcross * (LevelPixelWidth + Margin);  // 997
constexpr int LevelsTop = Margin + TitleHeight + LegendHeight;
constexpr int PictureHeight = LevelsTop + (LevelCount / PictureLevelsAcross) * (LabelHeight + LevelPixelHeight + Margin);
// As many characters as the title has room for; a longer name keeps its end, after "...".
constexpr int TitleCharacters = (PictureWidth - 2 * Margin + TextDot) / TextAdvance;

struct PixelPlace {
  int x, y;
};
struct PixelBox {
  int x, y, width, height;
};
// The pixel at the middle of brick 1..12 of row 1..6 of level 0..24.
PixelPlace BrickMiddle(int level, int row, int brick);
// The band above level 0..24 in which its number stands, centred.
PixelBox LabelBox(int level);
// The top left of the title's first glyph.
PixelPlace TitlePlace();
// The legend's block of brick code 0..3, and the top left of its name's first glyph.
PixelBox LegendSwatch(int code);
PixelPlace LegendNamePlace(int code);

// The PNG file's bytes, or empty when libpng failed.
std::vector<uint8_t> FormatPngPicture(const LevelSet& levels, std::string_view title);
