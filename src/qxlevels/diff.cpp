// diff: which levels of two sets differ. The two sets' names (also when they are the same: the
// reader sees which two were compared), then for each level that differs
// a line "level N: K bricks differ", the two levels side by side as show draws them, and under
// each row that differs a ^ under every brick that differs, in both levels.
#include <cstdio>
#include <cstring>

#include "qxlevels/commands.h"
#include "qxlevels/level_io.h"

namespace {

constexpr int Gap = 2;  // between the two levels, as in show

int DifferingBricks(const LevelGrid& a, const LevelGrid& b) {
  int count = 0;
  for (int row = 1; row <= LevelRows; ++row)
    for (int brick = 1; brick <= RowBricks; ++brick) count += BrickAt(a, row, brick) != BrickAt(b, row, brick);
  return count;
}

void PrintMarks(const LevelGrid& a, const LevelGrid& b, int row) {
  char marks[RowBricks + 1];
  bool any = false;
  for (int brick = 1; brick <= RowBricks; ++brick) {
    bool differs = BrickAt(a, row, brick) != BrickAt(b, row, brick);
    marks[brick - 1] = differs ? '^' : ' ';
    any = any || differs;
  }
  if (!any) return;
  int last = RowBricks;
  while (marks[last - 1] == ' ') --last;
  marks[RowBricks] = '\0';
  // Under the second level only as far as its last mark, so that no line ends in blanks.
  std::printf(" %s %*s %.*s\n", marks, Gap, "", last, marks);
}

void PrintLevels(const PackedLevel& a, const PackedLevel& b, int level, int count, const PictureGlyphs& glyphs) {
  if (count == 1)
    std::printf("level %d: 1 brick differs\n", level + 1);
  else
    std::printf("level %d: %d bricks differ\n", level + 1, count);
  for (int row = 1; row <= LevelRows; ++row) {
    PrintLevelRow(a, row, glyphs);
    std::printf("%*s", Gap, "");
    PrintLevelRow(b, row, glyphs);
    std::putchar('\n');
    PrintMarks(UnpackLevel(a), UnpackLevel(b), row);
  }
}

}  // namespace

int DiffLevels(const char* first, const char* second, bool ascii) {
  if (std::strcmp(first, "-") == 0 && std::strcmp(second, "-") == 0) {
    std::fputs("qxlevels: diff: standard input can be read only once\n", stderr);
    return ExitTrouble;
  }
  LevelSet a, b;
  if (ReadLevelSet(first, a) != ExitDone || ReadLevelSet(second, b) != ExitDone) return ExitTrouble;
  const PictureGlyphs& glyphs = ChooseGlyphs(ascii);
  // Which set is which, once, above the first rows: A on the left, B on the right.
  std::printf("A: %s\nB: %s\n", ShownName(first), ShownName(second));
  bool differ = false;
  for (int level = 0; level < LevelCount; ++level) {
    int count = DifferingBricks(UnpackLevel(a[level]), UnpackLevel(b[level]));
    if (count == 0) continue;
    std::putchar('\n');
    PrintLevels(a[level], b[level], level, count, glyphs);
    differ = true;
  }
  return FinishPrinting("differences", differ ? ExitDiffer : ExitSame, ExitTrouble);
}
