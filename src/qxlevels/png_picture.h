// The level set as a PNG picture: the 25 levels five across, each under its number, each brick a
// block of its kind's colour. The four colours stay apart in grey scale too, so that a printout
// or a grey-scale display still tells the kinds apart.
#pragma once

#include <array>
#include <cstdint>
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

// The layout, in pixels: a brick and the mortar right and below it; a level framed; the margins.
constexpr int BrickPitchX = 15;
constexpr int BrickPitchY = 8;
constexpr int Mortar = 1;
constexpr int Frame = 2;
constexpr int Margin = 12;
constexpr int LabelHeight = 20;  // the level's number above it
constexpr int PictureLevelsAcross = 5;
constexpr int LevelPixelWidth = 2 * Frame + Mortar + RowBricks * BrickPitchX;  // 185
constexpr int LevelPixelHeight = 2 * Frame + Mortar + LevelRows * BrickPitchY;
constexpr int PictureWidth = Margin + PictureLevelsAcross * (LevelPixelWidth + Margin);  // 997
constexpr int PictureHeight = Margin + (LevelCount / PictureLevelsAcross) * (LabelHeight + LevelPixelHeight + Margin);

// The pixel at the middle of brick 1..12 of row 1..6 of level 0..24.
struct PixelPlace {
  int x, y;
};
PixelPlace BrickMiddle(int level, int row, int brick);

// The PNG file's bytes, or empty when libpng failed.
std::vector<uint8_t> FormatPngPicture(const LevelSet& levels);
