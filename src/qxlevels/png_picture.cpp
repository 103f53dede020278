// The picture is drawn into an RGB buffer, then handed to libpng, which writes into memory: the
// bytes then go to their file through the safe save like every other output.
#include "qxlevels/png_picture.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "qxlevels/commands.h"
#include "qxlevels/level_io.h"

namespace {

constexpr PictureColour PaperColour = {255, 255, 255};
// Darker than the 238 grey of a missing brick, so that the grid shows even in an empty wall.
constexpr PictureColour MortarColour = {208, 208, 208};
constexpr PictureColour FrameColour = {96, 96, 96};
constexpr PictureColour InkColour = {32, 32, 32};

// Digits of 3 x 5 dots, drawn at three pixels a dot: one row a byte, the high three bits.
constexpr uint8_t DigitDots[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int DotSize = 3;
constexpr int DigitWidth = 4 * DotSize;  // three dots and a space

// Rows from the top down, three bytes a pixel and no padding, so that a row can go to libpng as it
// stands.
struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(PictureWidth) * PictureHeight * 3);
  // Nothing is clipped: the rectangle must lie within the picture, or the write runs past the
  // buffer.
  void Fill(int x, int y, int width, int height, PictureColour colour) {
    for (int row = y; row < y + height; ++row)
      for (int column = x; column < x + width; ++column) {
        uint8_t* pixel = &pixels[(static_cast<size_t>(row) * PictureWidth + column) * 3];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
      }
  }
};

// Level 7 stands in column 2: 12 + 2 * (185 + 12) = 406.
int LevelLeft(int level) { return Margin + (level % PictureLevelsAcross) * (LevelPixelWidth + Margin); }
// The top of the frame, below the label strip; DrawNumber goes back up by LabelHeight to reach the
// strip.
int LevelTop(int level) {
  return Margin + (level / PictureLevelsAcross) * (LabelHeight + LevelPixelHeight + Margin) + LabelHeight;
}

void DrawNumber(Canvas& canvas, int level) {
  char digits[4];
  int count = std::snprintf(digits, sizeof digits, "%d", level + 1);
  // The space after the last digit is taken off, so that the number is truly centred: two digits
  // are 2 * 12 - 3 = 21 pixels wide and start 82 pixels into the level.
  int width = count * DigitWidth - DotSize;
  int left = LevelLeft(level) + (LevelPixelWidth - width) / 2;
  int top = LevelTop(level) - LabelHeight + (LabelHeight - 5 * DotSize) / 2;
  // The mask 4 >> dot tests the three bits from left to right.
  for (int i = 0; i < count; ++i)
    for (int row = 0; row < 5; ++row)
      for (int dot = 0; dot < 3; ++dot)
        if (DigitDots[digits[i] - '0'][row] & (4 >> dot))
          canvas.Fill(left + i * DigitWidth + dot * DotSize, top + row * DotSize, DotSize, DotSize, InkColour);
}

// Painted from back to front: the frame as a full block, the mortar inside it, then the bricks.
// Each layer leaves only the edge of the one below showing, so the order matters.
void DrawLevel(Canvas& canvas, const PackedLevel& level, int index) {
  int left = LevelLeft(index), top = LevelTop(index);
  canvas.Fill(left, top, LevelPixelWidth, LevelPixelHeight, FrameColour);
  canvas.Fill(left + Frame, top + Frame, LevelPixelWidth - 2 * Frame, LevelPixelHeight - 2 * Frame, MortarColour);
  LevelGrid grid = UnpackLevel(level);
  // A brick fills 14 x 7 of its 15 x 8 cell, and the pixel left over is the mortar to its right
  // and below. BrickAt counts rows and bricks from 1, hence the - 1 in the positions.
  for (int row = 1; row <= LevelRows; ++row)
    for (int brick = 1; brick <= RowBricks; ++brick)
      canvas.Fill(left + Frame + Mortar + (brick - 1) * BrickPitchX, top + Frame + Mortar + (row - 1) * BrickPitchY,
                  BrickPitchX - Mortar, BrickPitchY - Mortar, BrickColours[BrickAt(grid, row, brick)]);
  DrawNumber(canvas, index);
}

// libpng hands over the file in pieces, in order; the pointer is the vector given to
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  file->insert(file->end(), bytes, bytes + count);
}

// Not to be replaced by a null pointer: libpng would then use its default flush, which takes the
// vector for a FILE.
void NoFlush(png_structp) {}

}  // namespace

// Repeats the arithmetic of DrawLevel and must change with it. Row 1, brick 1 of level 0 gives x =
// 12 + 3 + 7 = 22 and y = 32 + 3 + 3 = 38.
PixelPlace BrickMiddle(int level, int row, int brick) {
  return {LevelLeft(level) + Frame + Mortar + (brick - 1) * BrickPitchX + (BrickPitchX - Mortar) / 2,
          LevelTop(level) + Frame + Mortar + (row - 1) * BrickPitchY + (BrickPitchY - Mortar) / 2};
}

std::vector<uint8_t> FormatPngPicture(const LevelSet& levels) {
  static_assert(PictureWidth <= 1024, "a picture for a forum post");
  Canvas canvas;
  canvas.Fill(0, 0, PictureWidth, PictureHeight, PaperColour);
  for (int level = 0; level < LevelCount; ++level) DrawLevel(canvas, levels[level], level);

  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A libpng error in any later call jumps back here with a nonzero result, so this branch cleans
  // up for those as well as for a failed creation. png and info are not changed after setjmp and
  // still hold their values.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, AppendBytes, NoFlush);
  // Eight bits and RGB must agree with the bytes of Canvas.
  png_set_IHDR(png, info, PictureWidth, PictureHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < PictureHeight; ++row)
    png_write_row(png, &canvas.pixels[static_cast<size_t>(row) * PictureWidth * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

int ShowPng(const char* file, const char* picture) {
  LevelSet levels;
  if (int status = ReadLevelSet(file, levels); status != ExitDone) return status;
  std::vector<uint8_t> bytes = FormatPngPicture(levels);
  // A finished PNG has at least its signature, so empty can only mean failure.
  if (bytes.empty()) {
    std::fprintf(stderr, "qxlevels: %s: libpng could not make the picture\n", picture);
    return ExitIoError;
  }
  // Naming the input lets WriteOutput refuse to write the picture over it; false means no backup
  // of an older picture.
  return WriteOutput(picture, bytes.data(), bytes.size(), {&file, 1, false});
}
