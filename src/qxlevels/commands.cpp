// pack, import, unpack and show: one level set from one file to another or to the screen.
#include "qxlevels/commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "io/locale_charset.h"
#include "qxlevels/level_io.h"

namespace {

// Plain ASCII has the editor's own stand-ins for the shades, so that a picture reads like the
// editor's grid.
constexpr PictureGlyphs UnicodeGlyphs = {{" ", "\u2591", "\u2592", "\u2593"}, "\u2502"};
constexpr PictureGlyphs AsciiGlyphs = {{" ", ".", "o", "#"}, "|"};

constexpr int LevelsAcross = 5;
constexpr int LevelWidth = 1 + RowBricks + 1;
constexpr int Gap = 2;  // 5 x 14 + 4 x 2 = 78 columns

// The level numbers as the editor shows them, each centred over its level.
void PrintNumbers(int first) {
  // The columns printed so far, from which the next padding is reckoned. Number 1 starts at column
  // 6 and ends at 7; number 2 starts at 16 + 6 = 22, so 15 blanks go between.
  int column = 0;
  for (int level = first; level < first + LevelsAcross; ++level) {
    char number[4];
    int length = std::snprintf(number, sizeof number, "%d", level + 1);
    int start = (level - first) * (LevelWidth + Gap) + (LevelWidth - length) / 2;
    std::printf("%*s%s", start - column, "", number);
    column = start + length;
  }
  std::putchar('\n');
}

// The row loop is the outer one because a printed line holds the same row of five levels.
void PrintRows(const LevelSet& levels, int first, const PictureGlyphs& glyphs) {
  for (int row = 1; row <= LevelRows; ++row) {
    for (int level = first; level < first + LevelsAcross; ++level) {
      if (level > first) std::printf("%*s", Gap, "");
      PrintLevelRow(levels[level], row, glyphs);
    }
    std::putchar('\n');
  }
}

int PrintPicture(const LevelSet& levels, bool ascii) {
  const PictureGlyphs& glyphs = ChooseGlyphs(ascii);
  for (int first = 0; first < LevelCount; first += LevelsAcross) {
    if (first > 0) std::putchar('\n');
    PrintNumbers(first);
    PrintRows(levels, first, glyphs);
  }
  return FinishPrinting("picture", ExitDone, ExitIoError);
}

bool SameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A link program saves QXLEVELS.85s; the level file beside it is QXLEVELS.85S. Where case is
// ignored (a FAT stick, macOS) the two are one file, and a copy there keeps only one of them.
void WarnOfNamesDifferingInCase(const char* output) {
  std::string_view path(output);
  size_t slash = path.rfind('/');
  std::string directory(slash == std::string_view::npos ? "" : path.substr(0, slash + 1));
  std::string_view base = path.substr(directory.size());
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return;
  struct stat written;
  bool found = stat(output, &written) == 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name == base || !SameButCase(entry->d_name, base)) continue;
    std::string other = directory + entry->d_name;
    struct stat status;
    // A file system that ignores case lists the one file under one of its names.
    if (found && stat(other.c_str(), &status) == 0 && status.st_dev == written.st_dev &&
        status.st_ino == written.st_ino)
      continue;
    std::fprintf(stderr,
                 "qxlevels: warning: %s was written beside %s, a name that differs only in case; where case is "
                 "ignored (FAT, macOS) the two are one file\n",
                 output, other.c_str());
  }
  closedir(listing);
}

int WriteLevelFile(const LevelSet& levels, const Output& output, const char* input) {
  return WriteLevelSet(formats::Format::Ti85LevelFile, levels, output.name, {&input, 1, output.backup});
}

}  // namespace

bool ReaderStoppedEarly() { return errno == EPIPE; }

int FinishPrinting(const char* what, int status, int failed) {
  if ((std::fflush(stdout) == 0 && !std::ferror(stdout)) || ReaderStoppedEarly()) return status;
  std::fprintf(stderr, "qxlevels: cannot write the %s: %s\n", what, std::strerror(errno));
  return failed;
}

const PictureGlyphs& ChooseGlyphs(bool ascii) { return ascii || !LocaleIsUtf8() ? AsciiGlyphs : UnicodeGlyphs; }

// Ends no line, so that callers can put several levels side by side. The whole level is unpacked
// for each row, since BrickAt needs a grid.
void PrintLevelRow(const PackedLevel& level, int row, const PictureGlyphs& glyphs) {
  std::fputs(glyphs.side, stdout);
  LevelGrid grid = UnpackLevel(level);
  for (int brick = 1; brick <= RowBricks; ++brick) std::fputs(glyphs.bricks[BrickAt(grid, row, brick)], stdout);
  std::fputs(glyphs.side, stdout);
}

int PackLevels(const char* source, const Output& output) {
  LevelSet levels;
  if (int status = ReadLevelSetAs(formats::Format::AsmSource, source, levels); status != ExitDone) return status;
  WarnOfEmptyLevels(levels);
  return WriteLevelFile(levels, output, source);
}

int ImportLevels(const char* file, const Output& output) {
  LevelSet levels;
  if (int status = ReadLevelSetAs(formats::Format::Ti85LinkFile, file, levels); status != ExitDone) return status;
  int status = WriteLevelFile(levels, output, file);
  if (status == ExitDone && std::strcmp(output.name, StandardStream) != 0) WarnOfNamesDifferingInCase(output.name);
  return status;
}

int UnpackLevels(const char* file, const Output& output) {
  LevelSet levels;
  if (int status = ReadLevelSet(file, levels); status != ExitDone) return status;
  // The editor stores the level it shows when it saves: level 1, which it puts back to the
  // built-in one when it has no normal brick.
  if (!HasNormalBrick(levels[0]))
    std::fprintf(stderr,
                 "qxlevels: warning: level 1 has no normal brick: the built-in level 1 takes its place, as in "
                 "the editor's save\n");
  LevelModel model;
  model.LevelStore = levels;
  LoadLevel(model, 0);
  StoreLevel(model, 0);
  return WriteLevelSet(formats::Format::AsmSource, model.LevelStore, output.name, {&file, 1, output.backup});
}

int ShowLevels(const char* file, bool ascii) {
  LevelSet levels;
  int status = ReadLevelSet(file, levels);
  // Nothing is drawn unless the set was read successfully; a failed read passes its own status on.
  return status == ExitDone ? PrintPicture(levels, ascii) : status;
}
