// The picture is drawn into an RGB buffer, then handed to libpng, which writes into memory: the
// bytes then go to their file through the safe save like every other output.
#include "qxlevels/png_picture.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qxlevels/commands.h"
#include "qxlevels/level_io.h"

namespace {

// Renders a level set as one fixed-size picture and encodes it as PNG. ShowPng checks the target
// path, reads the levels, has FormatPngPicture build the bytes in memory and hands them to
// WriteOutput, so a failed read or encoding never reaches the output. FormatPngPicture paints a
// Canvas back to front: paper, title, legend, then the levels, where later fills cover earlier
// ones. The placement functions below the unnamed namespace, with LevelLeft and LevelTop, turn
// level, row, brick and legend code into pixels, and the drawing functions take most of their
// positions from them. All of this rests on the constants in the header, so a changed size moves
// the drawing and the reported places together.
constexpr PictureColour PaperColour = {255, 255, 255};
constexpr PictureColour MortarColour = {208, 208, 208};
constexpr PictureColour FrameColour = {96, 96, 96};
constexpr PictureColour InkColour = {32, 32, 32};

// Digits of 3 x 5 dots, drawn at three pixels a dot: one row a byte, the high three bits.
constexpr uint8_t DigitDots[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
// A digit is thus 9 pixels wide and 15 high, which fits the 20 pixels of LabelHeight.
constexpr int DotSize = 3;
constexpr int DigitWidth = 4 * DotSize;  // three dots and a space

// Printable ASCII from the blank on, in the order of the codes.
constexpr Glyph Glyphs[] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // ' '
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0x00},  // '!'
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00},  // '"'
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A, 0x00},  // '#'
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04, 0x00},  // '$'
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03, 0x00},  // '%'
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D, 0x00},  // '&'
    {0x04, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // quote
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02, 0x00},  // '('
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08, 0x00},  // ')'
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00, 0x00},  // '*'
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00, 0x00},  // '+'
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08, 0x00},  // ','
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00},  // '-'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00},  // '.'
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00, 0x00},  // '/'
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0x00},  // '0'
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00},  // '1'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0x00},  // '2'
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, 0x00},  // '3'
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0x00},  // '4'
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0x00},  // '5'
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0x00},  // '6'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0x00},  // '7'
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0x00},  // '8'
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0x00},  // '9'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00, 0x00},  // ':'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08, 0x00},  // ';'
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02, 0x00},  // '<'
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00, 0x00},  // '='
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08, 0x00},  // '>'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04, 0x00},  // '?'
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E, 0x00},  // '@'
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00},  // 'A'
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0x00},  // 'B'
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0x00},  // 'C'
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0x00},  // 'D'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0x00},  // 'E'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0x00},  // 'F'
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0x00},  // 'G'
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00},  // 'H'
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00},  // 'I'
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0x00},  // 'J'
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0x00},  // 'K'
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0x00},  // 'L'
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0x00},  // 'M'
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x00},  // 'N'
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00},  // 'O'
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0x00},  // 'P'
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0x00},  // 'Q'
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0x00},  // 'R'
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0x00},  // 'S'
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00},  // 'T'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00},  // 'U'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00},  // 'V'
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A, 0x00},  // 'W'
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0x00},  // 'X'
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x00},  // 'Y'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x00},  // 'Z'
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E, 0x00},  // '['
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x00},  // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E, 0x00},  // ']'
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00},  // '^'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00},  // '_'
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},  // '`'
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00},  // 'a'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E, 0x00},  // 'b'
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E, 0x00},  // 'c'
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F, 0x00},  // 'd'
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0x00},  // 'e'
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x00},  // 'f'
    {0x00, 0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'g'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00},  // 'h'
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E, 0x00},  // 'i'
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x02, 0x12, 0x0C},  // 'j'
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, 0x00},  // 'k'
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00},  // 'l'
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11, 0x00},  // 'm'
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00},  // 'n'
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0x00},  // 'o'
    {0x00, 0x00, 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10},  // 'p'
    {0x00, 0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x01},  // 'q'
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10, 0x00},  // 'r'
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E, 0x00},  // 's'
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06, 0x00},  // 't'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D, 0x00},  // 'u'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00},  // 'v'
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A, 0x00},  // 'w'
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00},  // 'x'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'y'
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F, 0x00},  // 'z'
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02, 0x00},  // '{'
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00},  // '|'
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08, 0x00},  // '}'
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00, 0x00},  // '~'
};
static_assert(sizeof Glyphs / sizeof Glyphs[0] == '~' - ' ' + 1, "every printable character");

// The legend: each brick's block as the bricks are drawn, mortar round it, then its name.
constexpr int SwatchWidth = BrickPitchX + Mortar;
// With the mortar on both sides the swatch is 16 x 9 pixels, leaving a coloured block of 14 x 7,
// the same size as a brick in a level.
constexpr int SwatchHeight = BrickPitchY + Mortar;
constexpr int SwatchGap = 6;   // between the block and its name
constexpr int LegendGap = 18;  // between one name and the next block

// Three bytes a pixel, rows top first with no padding between them: the layout in which
// FormatPngPicture passes rows to libpng. The buffer starts out zeroed, which is black, so the
// paper has to be filled in first.
struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(PictureWidth) * PictureHeight * 3);
  // Nothing is clipped: the caller must keep the rectangle inside the picture, since a column past
  // the right edge would land in the next row and a row past the bottom outside the buffer. A
  // width or height of zero or less paints nothing.
  void Fill(int x, int y, int width, int height, PictureColour colour) {
    for (int row = y; row < y + height; ++row)
      for (int column = x; column < x + width; ++column) {
        // The row is widened before the multiplication, so the whole index is computed in size_t.
        uint8_t* pixel = &pixels[(static_cast<size_t>(row) * PictureWidth + column) * 3];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
      }
  }
};

// Left edge of the level's frame. Levels run left to right from 0, so level 7 is in column 2 and
// starts at 12 + 2 * 197 = 406.
int LevelLeft(int level) { return Margin + (level % PictureLevelsAcross) * (LevelPixelWidth + Margin); }
// Top edge of the level's frame, not of its number: the label band lies above it and is added
// last. Level 7 is in the second line of levels, so 60 + 1 * 85 + 20 = 165.
int LevelTop(int level) {
  return LevelsTop + (level / PictureLevelsAcross) * (LabelHeight + LevelPixelHeight + Margin) + LabelHeight;
}

// The last glyph needs no space after it, so one dot column is taken off: four characters take 4 *
// 12 - 2 = 46 pixels. For no characters the result is -2, not 0.
int TextWidth(size_t characters) { return static_cast<int>(characters) * TextAdvance - TextDot; }

// Only the set dots are painted, so the background shows through between them. The text is neither
// wrapped nor cut; a caller with text of unknown length shortens it first, as FittedTitle does for
// the title. The mask 0x10 >> dot walks from bit 4, the leftmost dot, to bit 0.
void DrawText(Canvas& canvas, PixelPlace place, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph& glyph = GlyphOf(text[i]);
    int left = place.x + static_cast<int>(i) * TextAdvance;
    for (int row = 0; row < GlyphHeight; ++row)
      for (int dot = 0; dot < GlyphWidth; ++dot)
        if (glyph[row] & (0x10 >> dot))
          canvas.Fill(left + dot * TextDot, place.y + row * TextDot, TextDot, TextDot, InkColour);
  }
}

// The name as the font draws it and as it fits: a '?' for each character outside printable
// ASCII (a UTF-8 sequence is one character), and of a long name its end, where the file's own
// name stands.
std::string FittedTitle(std::string_view name) {
  // UTF-8 continuation bytes have 10 as their top two bits and are skipped, so only a sequence's
  // first byte yields a '?': the two bytes C3 A9 become one '?'. The length tested below therefore
  // counts glyphs, not input bytes.
  std::string title;
  for (char c : name)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) title += c >= ' ' && c <= '~' ? c : '?';
  if (title.size() <= static_cast<size_t>(TitleCharacters)) return title;
  // The three dots count towards the limit. TitleCharacters is 81, so a title of 90 becomes "..."
  // and its last 78 characters.
  return "..." + title.substr(title.size() - (TitleCharacters - 3));
}

// The swatch is filled with mortar first and the brick's colour is laid inside it, one mortar
// width in from each side; what stays uncovered is the border.
void DrawLegend(Canvas& canvas) {
  for (int code = 0; code < 4; ++code) {
    PixelBox swatch = LegendSwatch(code);
    canvas.Fill(swatch.x, swatch.y, swatch.width, swatch.height, MortarColour);
    canvas.Fill(swatch.x + Mortar, swatch.y + Mortar, swatch.width - 2 * Mortar, swatch.height - 2 * Mortar,
                BrickColours[code]);
    DrawText(canvas, LegendNamePlace(code), BrickNames[code]);
  }
}

// Levels count from 0 here but are numbered from 1 in the picture. The buffer holds three digits
// and the terminating zero, and each character is used as an index into DigitDots, so the number
// must be between 0 and 999.
void DrawNumber(Canvas& canvas, int level) {
  char digits[4];
  int count = std::snprintf(digits, sizeof digits, "%d", level + 1);
  // The space after the last digit is left out so that the number is truly centred: "25" is 2 * 12
  // - 3 = 21 pixels wide and starts (185 - 21) / 2 = 82 pixels into the band.
  int width = count * DigitWidth - DotSize;
  PixelBox box = LabelBox(level);
  int left = box.x + (box.width - width) / 2;
  int top = box.y + (box.height - 5 * DotSize) / 2;
  for (int i = 0; i < count; ++i)
    for (int row = 0; row < 5; ++row)
      for (int dot = 0; dot < 3; ++dot)
        if (DigitDots[digits[i] - '0'][row] & (4 >> dot))
          canvas.Fill(left + i * DigitWidth + dot * DotSize, top + row * DotSize, DotSize, DotSize, InkColour);
}

// Three layers, each smaller than the one before: the frame, the mortar inside it, then the
// bricks. No mortar line is drawn by itself; bricks are painted one pixel smaller than their
// pitch, 14 x 7 in steps of 15 x 8, and the gaps show the layer below. Rows and bricks count from
// 1, hence the - 1 in the positions.
void DrawLevel(Canvas& canvas, const PackedLevel& level, int index) {
  int left = LevelLeft(index), top = LevelTop(index);
  canvas.Fill(left, top, LevelPixelWidth, LevelPixelHeight, FrameColour);
  canvas.Fill(left + Frame, top + Frame, LevelPixelWidth - 2 * Frame, LevelPixelHeight - 2 * Frame, MortarColour);
  LevelGrid grid = UnpackLevel(level);
  for (int row = 1; row <= LevelRows; ++row)
    for (int brick = 1; brick <= RowBricks; ++brick)
      canvas.Fill(left + Frame + Mortar + (brick - 1) * BrickPitchX, top + Frame + Mortar + (row - 1) * BrickPitchY,
                  BrickPitchX - Mortar, BrickPitchY - Mortar, BrickColours[BrickAt(grid, row, brick)]);
  DrawNumber(canvas, index);
}

// libpng calls this repeatedly with successive pieces of the file, so the bytes are added at the
// end. The io pointer is the vector that FormatPngPicture registered with png_set_write_fn.
void AppendBytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  file->insert(file->end(), bytes, bytes + count);
}

// Memory needs no flush, but the function must be given: for a null one libpng falls back to its
// own, which treats the io pointer as a FILE.
void NoFlush(png_structp) {}

// Returns false in every case, so that the check below can report and refuse in one return
// statement.
bool CannotTell(const char* picture, int error) {
  std::fprintf(stderr, "qxlevels: cannot read %s to see that it is a PNG picture: %s\n", picture,
               std::strerror(error));
  return false;
}

// A picture replaces only a picture: `show --png QXLEVELS.85S`, the picture's name left out,
// would otherwise draw over the very level file it was to show. An empty file holds nothing to
// lose; what is no regular file is not opened here, and the save refuses it by itself. False
// after the line that says why.
bool MayBeReplacedByPicture(const char* picture) {
  struct stat status;
  if (stat(picture, &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? true : CannotTell(picture, errno);  // the save says why
  if (!S_ISREG(status.st_mode)) return true;
  // O_NONBLOCK keeps the open from hanging should the path have become a FIFO since the stat.
  int fd = open(picture, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CannotTell(picture, errno);
  png_byte signature[8];
  ssize_t length = pread(fd, signature, sizeof signature, 0);
  // Kept before close, which may change errno.
  int error = errno;
  close(fd);
  if (length < 0) return CannotTell(picture, error);
  // A file of 1 to 7 bytes is too short for the signature and is refused. png_sig_cmp gives 0 for
  // a match.
  if (length == 0 || (length == sizeof signature && png_sig_cmp(signature, 0, sizeof signature) == 0)) return true;
  std::fprintf(stderr,
               "qxlevels: %s: not a PNG picture, left as it is (the picture's name comes first: show --png "
               "PICTURE [FILE])\n",
               picture);
  return false;
}

}  // namespace

// The table starts at the blank, so 'A' (65) is entry 33. Bytes from 0x80 up fail the range test
// whether char is signed or not: they are either negative or beyond '~'.
const Glyph& GlyphOf(char c) { return c >= ' ' && c <= '~' ? Glyphs[c - ' '] : Glyphs['?' - ' ']; }

// Must follow the same offsets as DrawLevel. For level 0, row 1, brick 1 it gives x = 12 + 2 + 1 +
// 7 = 22 and y = 80 + 2 + 1 + 3 = 86.
PixelPlace BrickMiddle(int level, int row, int brick) {
  return {LevelLeft(level) + Frame + Mortar + (brick - 1) * BrickPitchX + (BrickPitchX - Mortar) / 2,
          LevelTop(level) + Frame + Mortar + (row - 1) * BrickPitchY + (BrickPitchY - Mortar) / 2};
}

PixelBox LabelBox(int level) { return {LevelLeft(level), LevelTop(level) - LabelHeight, LevelPixelWidth, LabelHeight}; }

PixelPlace TitlePlace() { return {Margin, Margin}; }

// The names differ in width, so a swatch's x is found by adding up the entries before it: after
// "none", code 1 starts at 12 + 16 + 6 + 46 + 18 = 98. Vertically the 9 pixel block is centred on
// the 16 pixel text line.
PixelBox LegendSwatch(int code) {
  int x = Margin;
  for (int before = 0; before < code; ++before)
    x += SwatchWidth + SwatchGap + TextWidth(std::strlen(BrickNames[before])) + LegendGap;
  return {x, Margin + TitleHeight + (TextHeight - SwatchHeight) / 2, SwatchWidth, SwatchHeight};
}

PixelPlace LegendNamePlace(int code) {
  PixelBox swatch = LegendSwatch(code);
  return {swatch.x + SwatchWidth + SwatchGap, Margin + TitleHeight};
}

std::vector<uint8_t> FormatPngPicture(const LevelSet& levels, std::string_view title) {
  static_assert(PictureWidth <= 1024, "a picture for a forum post");
  Canvas canvas;
  canvas.Fill(0, 0, PictureWidth, PictureHeight, PaperColour);
  DrawText(canvas, TitlePlace(), FittedTitle(title));
  DrawLegend(canvas);
  for (int level = 0; level < LevelCount; ++level) DrawLevel(canvas, levels[level], level);

  // Constructed before the setjmp below, like the canvas, so a jump back out of libpng skips no
  // constructor or destructor.
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // With no error handler given, libpng reports an error by jumping back to this setjmp, which
  // then returns non-zero. The null test comes first because png_jmpbuf needs a valid png; the
  // destroy call copes with either pointer being null. Bytes gathered so far are dropped, so a
  // caller never gets half a picture.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, AppendBytes, NoFlush);
  // Eight bits a channel in RGB matches the canvas, whose rows go in unconverted, 2991 bytes each.
  png_set_IHDR(png, info, PictureWidth, PictureHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < PictureHeight; ++row)
    png_write_row(png, &canvas.pixels[static_cast<size_t>(row) * PictureWidth * 3]);
  // Writes the closing chunk; the bytes are a complete PNG only after this call.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

int ShowPng(const char* file, const char* picture) {
  // Before the input is read: the slip is the likelier fault, and its line says what to type.
  if (std::strcmp(picture, StandardStream) != 0 && !MayBeReplacedByPicture(picture)) return ExitCannotCreate;
  LevelSet levels;
  // The reader's status is passed on unchanged, and nothing has been drawn or written by then.
  if (int status = ReadLevelSet(file, levels); status != ExitDone) return status;
  std::vector<uint8_t> bytes = FormatPngPicture(levels, ShownName(file));
  // Empty can only mean failure, as a finished PNG holds at least its signature.
  if (bytes.empty()) {
    std::fprintf(stderr, "qxlevels: %s: libpng could not make the picture\n", picture);
    return ExitIoError;
  }
  return WriteOutput(picture, bytes.data(), bytes.size(), {&file, 1, true, true});
}
