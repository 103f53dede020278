// pack and show. The level file goes through the editor's own reader and the levels through the
// level model, so that qxlevels sees a level set exactly as the editor does.
#include "qxlevels/commands.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/level_file.h"
#include "files/source_reader.h"
#include "files/ti85_writer.h"
#include "io/io_error.h"
#include "level/level.h"

namespace {

SourceFile sourceFile;  // large: kept out of the stack
LevelModel shown;       // the set shown; the grid holds the level being drawn

void Complain(const char* file, const char* message) { std::fprintf(stderr, "qxlevels: %s: %s\n", file, message); }

int RefuseSource(const char* name, const SourceRefusal& refusal) {
  std::fprintf(stderr, "%s:%d:%d: expected %.*s\n", name, refusal.line, refusal.column,
               static_cast<int>(refusal.expected.length), refusal.expected.chars.data());
  return ExitRefused;
}

int RefuseTooLarge(const char* name) {
  std::fprintf(stderr, "qxlevels: %s: larger than %zu bytes, no level source\n", name, MaxSourceSize);
  return ExitRefused;
}

bool StartsWithSignature(std::string_view bytes) { return bytes.substr(0, 8) == "**TI85**"; }

// What the editor does with a level file named on its command line, without its screen.
int ReadLevelFileIntoStore(const char* name, LevelSet& store) {
  ClearIoError();
  AssignLevelFile(name);
  if (!OpenLevelFile()) {
    Complain(name, "That file doesn't seem to exist!");
    return ExitNoInput;
  }
  ReopenLevelFile();
  bool isLevelSet = PendingIoError() == 0 && CheckLevelFileHeader();
  if (isLevelSet)
    for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(store, level);
  CloseLevelFile();
  if (int number = PendingIoError(); number != 0) {
    std::fprintf(stderr, "qxlevels: %s: input/output error %d: %s\n", name, number, IoErrorDescription(number));
    return ExitIoError;
  }
  if (!isLevelSet) {
    Complain(name, "That file doesn't seem to be in the proper format!");
    return ExitRefused;
  }
  return ExitDone;
}

// The brick glyphs in the order of the brick codes, and the side of a level.
struct PictureGlyphs {
  const char* bricks[4];
  const char* side;
};
constexpr PictureGlyphs UnicodeGlyphs = {{" ", "\u2591", "\u2592", "\u2593"}, "\u2502"};
constexpr PictureGlyphs AsciiGlyphs = {{".", "o", "#", "$"}, "|"};

constexpr int LevelsAcross = 5;
constexpr int LevelWidth = 1 + RowBricks + 1;
constexpr int Gap = 2;  // 5 x 14 + 4 x 2 = 78 columns

bool Utf8Locale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// The level numbers as the editor shows them, each centred over its level.
void PrintNumbers(int first) {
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

// Row `row` of each level, drawn from the edit grid as LoadLevel leaves it.
void PrintRows(int first, const PictureGlyphs& glyphs) {
  for (int row = 1; row <= LevelRows; ++row) {
    for (int level = first; level < first + LevelsAcross; ++level) {
      LoadLevel(shown, static_cast<int16_t>(level));
      if (level > first) std::printf("%*s", Gap, "");
      std::fputs(glyphs.side, stdout);
      for (int brick = 1; brick <= RowBricks; ++brick)
        std::fputs(glyphs.bricks[BrickAt(shown.EditGrid, row, brick)], stdout);
      std::fputs(glyphs.side, stdout);
    }
    std::putchar('\n');
  }
}

int PrintPicture(bool ascii) {
  const PictureGlyphs& glyphs = ascii || !Utf8Locale() ? AsciiGlyphs : UnicodeGlyphs;
  for (int first = 0; first < LevelCount; first += LevelsAcross) {
    if (first > 0) std::putchar('\n');
    PrintNumbers(first);
    PrintRows(first, glyphs);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qxlevels: cannot write the picture: %s\n", std::strerror(errno));
    return ExitIoError;
  }
  return ExitDone;
}

// The source into the level store, or a message and the status.
int ReadSourceInto(const char* name, LevelSet& levels) {
  if (sourceFile.tooLarge) return RefuseTooLarge(name);
  SourceRefusal refusal;
  if (!ReadLevelSource(sourceFile.Text(), levels, refusal)) return RefuseSource(name, refusal);
  return ExitDone;
}

}  // namespace

int PackLevels(const char* source, const char* output) {
  if (int error = LoadSourceFile(source, sourceFile); error != 0) {
    Complain(source, std::strerror(error));
    return !sourceFile.opened || error == EISDIR ? ExitNoInput : ExitIoError;
  }
  LevelSet levels;
  if (int status = ReadSourceInto(source, levels); status != ExitDone) return status;
  SaveFailure failure;
  if (!SaveTi85LevelFile(output, levels, failure)) {
    std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(failure.Reason().size()), failure.Reason().data());
    return failure.number == IoCannotCreate ? ExitCannotCreate : ExitIoError;
  }
  return ExitDone;
}

int ShowLevels(const char* file, bool ascii) {
  int error = LoadSourceFile(file, sourceFile);
  // A directory is no file to show, as the editor sees it.
  if (error != 0 && (!sourceFile.opened || error == EISDIR)) {
    Complain(file, "That file doesn't seem to exist!");
    return ExitNoInput;
  }
  if (error != 0) {
    Complain(file, std::strerror(error));
    return ExitIoError;
  }
  int status = StartsWithSignature(sourceFile.Text()) ? ReadLevelFileIntoStore(file, shown.LevelStore)
                                                      : ReadSourceInto(file, shown.LevelStore);
  return status == ExitDone ? PrintPicture(ascii) : status;
}
