// qxlevels' way back from the calculator and its work on whole sets, as a user runs them:
// import, unpack, pick, diff, show --png, standard input and output, backups, and an output
// that is the input itself.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "binary_support.h"
#include "files/asm_writer.h"
#include "files/source_reader.h"
#include "files/ti85_writer.h"
#include "qxlevels/command_line.h"
#include "qxlevels/png_picture.h"
#include "qxlevels_support.h"

namespace {

constexpr char AsmName[] = "QXLEVELS.ASM";
constexpr char LevelFileName[] = "QXLEVELS.85S";

class QxlevelsCommandTest : public EndToEndTest {
 protected:
  // The options come by value, so the binary and the environment entry are added to a copy and a
  // caller can pass the same options to many runs. LC_ALL=C keeps the system's error texts in
  // English; the tests compare messages such as "No such file or directory" word for word.
  BinaryRun Qxlevels(const std::vector<std::string>& arguments, const std::string& input = "",
                     RunOptions options = {}) {
    options.binary = QX_QXLEVELS_BINARY;
    options.environment.push_back("LC_ALL=C");
    return Run(arguments, input, options);
  }
  void WriteLevelFile(const std::string& name, const LevelSet& levels) {
    Ti85LevelFileBytes bytes = FormatTi85LevelFile(levels);
    WriteFileBytes(name, std::string(bytes.begin(), bytes.end()));
  }
  // The levels the editor saves when it quits at once on `file`.
  LevelSet EditorLevels(const std::string& file) {
    // Any source already there goes first, so that a save that failed cannot pass by leaving an
    // older file to be read. It goes again afterwards, leaving the directory without it. A test
    // that needs its own QXLEVELS.ASM must therefore not call this while it matters.
    std::filesystem::remove(AsmName);
    EXPECT_EQ(Run({file}, "q").status, 2);
    LevelSet levels{};
    SourceRefusal refusal;
    EXPECT_TRUE(ReadLevelSource(ReadFileBytes(AsmName), levels, refusal)) << file;
    std::filesystem::remove(AsmName);
    return levels;
  }
};

std::string Bytes(const Ti85LevelFileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A link program's file, with its own comment, as the editor refuses it.
std::string LinkProgramFile(const LevelSet& levels, const char* comment = "Single file received by TiLP") {
  // The comment field is 42 bytes wide: resize fills a shorter text with NULs and would cut a
  // longer one. With the 11 bytes before it, that puts the section's length at byte 53 and the
  // section itself at byte 55, the offsets WithSection and SectionOf count on.
  Ti85LevelFile file;
  file.comment = comment;
  file.comment.resize(42, '\0');
  file.levelData = Ti85LevelFile::FileOrder(levels);
  return file.Bytes();
}

// The file with its data section replaced, the section's length and the checksum made to fit.
std::string WithSection(const std::string& file, const std::string& section) {
  // The checksum is the sum of the section's bytes, kept to its low 16 bits. The cast matters
  // where char is signed: a byte such as 0xFF would otherwise take 1 away instead of adding 255.
  // Because length and checksum fit the new section, a refusal can come from nothing but what the
  // section holds.
  unsigned sum = 0;
  for (char c : section) sum += static_cast<uint8_t>(c);
  return file.substr(0, 53) + Ti85LevelFile::Word(static_cast<int>(section.size())) + section +
         Ti85LevelFile::Word(static_cast<int>(sum & 0xFFFF));
}

// 55 bytes come before the section and the 2 of the checksum after it, so 57 are taken off: a link
// program's file of 539 bytes has a section of 482. The file must be whole; substr throws when it
// is shorter than 55 bytes.
std::string SectionOf(const std::string& file) { return file.substr(55, file.size() - 57); }

// Each case goes the whole way: the editor refuses the file as received, import turns it into
// exactly the bytes pack would write, and the editor then opens the result and saves the same
// levels.
TEST_F(QxlevelsCommandTest, ImportTakesWhatALinkProgramSavedAndTheEditorOpensIt) {
  LevelSet levels = RandomLevels(51);
  struct Case {
    const char* what;
    std::string file;
  };
  std::vector<Case> cases = {{"a comment of its own", LinkProgramFile(levels)}};
  // Without the library only the hand-made file is tried. With it, files from an independent
  // writer are tried too, so the test does not rest on Ti85LevelFile alone agreeing with itself.
  if (HaveTiLibrary) {
#ifdef QX_HAVE_TIFILES
    // The level string is second in the group, so import has to step over another variable to find
    // it.
    ASSERT_EQ(WriteWithLibrary("group.85g", {{"NOTES", "on the way"}, {"QXLEVELS", ExpectedLevelString(levels)}},
                               "Group file received by TiLP"),
              0);
    cases.push_back({"the library's group file", ReadFileBytes("group.85g")});
    ASSERT_EQ(WriteWithLibrary("single.85s", {{"QXLEVELS", ExpectedLevelString(levels)}}, "Single file received by TiLP"),
              0);
    cases.push_back({"the library's single file", ReadFileBytes("single.85s")});
    std::filesystem::remove("group.85g");
    std::filesystem::remove("single.85s");
#endif
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("from.85s", c.file);
    // On a level file it accepts, the editor ends with 2 after q, as EditorLevels expects. The 0
    // here proves that the file really needs importing; were it accepted, the rest of the case
    // would show little.
    EXPECT_EQ(Run({"from.85s"}, "q").status, 0) << "the editor's reader refuses it";
    BinaryRun run = Qxlevels({"import", "from.85s"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err + run.out, "");
    EXPECT_EQ(ReadFileBytes(LevelFileName), Bytes(FormatTi85LevelFile(levels))) << "what pack writes";
    ExpectPackedLevelFile(LevelFileName, levels);
    EXPECT_EQ(EditorLevels(LevelFileName), levels);
    // The output and any backup of it go before the next case, which could otherwise pass on what
    // this one wrote.
    std::filesystem::remove(LevelFileName);
    std::filesystem::remove(std::string(LevelFileName) + "~");
  }
  BinaryRun piped = Qxlevels({"import", "-", "-o", "-"}, LinkProgramFile(levels));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, Bytes(FormatTi85LevelFile(levels)));
}

// The link program's QXLEVELS.85s and the level file QXLEVELS.85S beside it are one file where
// case is ignored: import says so when it writes the second.
TEST_F(QxlevelsCommandTest, ImportWarnsOfANameThatDiffersOnlyInCase) {
  // The same seed gives the same levels each time, so the expected file can be made again below
  // from 66 alone. The scratch directory must tell upper from lower case, or writing the second
  // name would replace the first.
  std::string file = LinkProgramFile(RandomLevels(66));
  std::filesystem::create_directory("in");
  WriteFileBytes("QXLEVELS.85s", file);
  WriteFileBytes("in/qxlevels.85s", file);
  struct Case {
    std::vector<std::string> call;
    std::string written, beside;
  };
  const std::vector<Case> cases = {
      {{"import", "QXLEVELS.85s"}, LevelFileName, "QXLEVELS.85s"},
      {{"import", "in/qxlevels.85s", "-o", "in/QXLEVELS.85S"}, "in/QXLEVELS.85S", "in/qxlevels.85s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "qxlevels: warning: " + c.written + " was written beside " + c.beside +
                           ", a name that differs only in case; where case is ignored (FAT, macOS) the two are "
                           "one file\n");
    EXPECT_EQ(ReadFileBytes(c.written), Bytes(FormatTi85LevelFile(RandomLevels(66))));
    EXPECT_EQ(ReadFileBytes(c.beside), file) << "the file received is left as it was";
  }
  // Both spellings of QXLEVELS.85S are in the directory by now, so the silence shows that the
  // output's own name is compared, not just that such a pair exists.
  BinaryRun run = Qxlevels({"import", "QXLEVELS.85s", "-o", "other.85s"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << "no other name differs from other.85s in case alone";
}

TEST_F(QxlevelsCommandTest, ImportRefusesWithItsReasonAndWritesNothing) {
  std::string file = LinkProgramFile(RandomLevels(52));
  Ti85LevelFile other;
  other.name = "OTHER";
  other.levelData = Ti85LevelFile::FileOrder(RandomLevels(52));
  WriteFileBytes("other.85s", other.Bytes());
  // The length field at byte 53 is still there and still says 482, but 55 + 482 is far past the
  // 300 bytes kept.
  WriteFileBytes("short.85s", file.substr(0, 300));
  WriteFileBytes("source.asm", EditorSource(RandomLevels(52)));
  // A variable's entry starts with 16 bytes: the name is at 6 to 13 and the second data length at
  // 14 and 15. With the 466 bytes of data that makes the 482 of the section. The first length is
  // left at 466, so the two disagree.
  std::string damaged = SectionOf(file);
  damaged.replace(14, 2, Ti85LevelFile::Word(0));  // the second copy of the data length
  WriteFileBytes("damaged.85s", WithSection(file, damaged));
  std::string lowerCase = SectionOf(LinkProgramFile(RandomLevels(53)));
  // The name is overwritten in place with one of the same eight letters, so no length in the entry
  // has to change. The section then holds two whole entries whose names differ in case alone, and
  // import must refuse to choose between them.
  lowerCase.replace(6, 8, "qxlevels");
  WriteFileBytes("twice.85s", WithSection(file, lowerCase + SectionOf(file)));
  std::filesystem::create_directory("dir.85s");
  struct Case {
    const char* file;
    int status;
    std::string message;
  };
  // The statuses are those of sysexits.h: 65 for input that was read but is wrong, 66 for input
  // that could not be read. A directory belongs to the second kind, although on Linux opening one
  // for reading succeeds and the error comes with the first read.
  const std::vector<Case> cases = {
      {"other.85s", 65, "qxlevels: other.85s: holds no string QXLEVELS\n"},
      {"short.85s", 65,
       "qxlevels: short.85s: the data section's length (482 bytes) runs past the end of the file (300 bytes)\n"},
      {"source.asm", 65, "qxlevels: source.asm: not a TI-85 file (it does not begin with **TI85**)\n"},
      {"damaged.85s", 65,
       "qxlevels: damaged.85s: the variable at byte 55 gives its length twice, as 466 and as 0: the file is "
       "damaged\n"},
      {"twice.85s", 65, "qxlevels: twice.85s: holds QXLEVELS twice, as qxlevels and as QXLEVELS\n"},
      {"missing.85s", 66, "qxlevels: cannot read missing.85s: No such file or directory\n"},
      {"dir.85s", 66, "qxlevels: cannot read dir.85s: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BinaryRun run = Qxlevels({"import", c.file});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
  }
  // Just the inputs are left: no refusal wrote a QXLEVELS.85S, not even a partial one.
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{"damaged.85s", "dir.85s", "other.85s", "short.85s",
                                                                   "source.asm", "twice.85s"}));
}

// Bytes after the checksum are a transfer's padding or a second file: the first file's levels
// are taken, and the warning says how much was left unread.
TEST_F(QxlevelsCommandTest, ImportWarnsOfTheBytesAfterTheChecksum) {
  LevelSet levels = RandomLevels(54);
  struct Case {
    std::string after;
    std::string warning;
  };
  // A whole second file counts as 539 bytes, and a single byte checks the singular wording. The
  // second file holds other levels, so taking the wrong one would show in the output.
  const std::vector<Case> cases = {
      {LinkProgramFile(RandomLevels(55)), "the 539 bytes after the checksum are ignored"},
      {std::string(1, '\x1A'), "the 1 byte after the checksum is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    WriteFileBytes("two.85s", LinkProgramFile(levels) + c.after);
    // The level file goes to standard output here, so the warning has to go to standard error or
    // it would end up among the file's bytes.
    BinaryRun run = Qxlevels({"import", "two.85s", "-o", "-"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "qxlevels: two.85s: warning: " + c.warning + "\n");
    EXPECT_EQ(run.out, Bytes(FormatTi85LevelFile(levels)));
  }
}

TEST_F(QxlevelsCommandTest, UnpackWritesTheEditorsSaveByteForByte) {
  LevelSet emptyFirst = RandomLevels(53);
  // Level 1 is emptied because unpack must make the same replacement as the editor; a plain
  // translation of the file would differ from the save.
  emptyFirst[0] = {};  // no normal brick: the editor's save puts the built-in level 1 there
  WriteFileBytes("distinct.85s", ReadFileBytes(FixturePath("valid_distinct.85s")));
  WriteLevelFile("empty.85s", emptyFirst);
  for (const char* file : {"distinct.85s", "empty.85s"}) {
    SCOPED_TRACE(file);
    // The editor's own save is the reference. It is removed once read, so the file found after
    // unpack is one that unpack wrote.
    ASSERT_EQ(Run({file}, "q").status, 2);
    std::string saved = ReadFileBytes(AsmName);
    std::filesystem::remove(AsmName);
    BinaryRun run = Qxlevels({"unpack", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(AsmName), saved);
    EXPECT_EQ(Qxlevels({"unpack", file, "-o", "-"}).out, saved);
    std::filesystem::remove(AsmName);
  }
  BinaryRun run = Qxlevels({"unpack", "empty.85s", "-o", "-"});
  EXPECT_EQ(run.err, "qxlevels: warning: level 1 has no normal brick: the built-in level 1 takes its place, as in "
                     "the editor's save\n");
  // With no operand unpack reads QXLEVELS.85S, which this directory does not have. The message
  // gives that name although the user typed none.
  run = Qxlevels({"unpack"});
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.err, "qxlevels: cannot read QXLEVELS.85S: No such file or directory\n");
  // A link program's file is a TI-85 file but not a level file as the editor wants it. Unpack
  // refuses it in the editor's words and adds the command that converts it.
  WriteFileBytes("link.85s", LinkProgramFile(RandomLevels(54)));
  run = Qxlevels({"unpack", "link.85s"});
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.err,
            "qxlevels: link.85s: That file doesn't seem to be in the proper format!\n"
            "qxlevels: link.85s: 'qxlevels import link.85s' makes a level file of it\n");
  EXPECT_FALSE(std::filesystem::exists(AsmName));
}

TEST_F(QxlevelsCommandTest, PickBuildsTheSetAskedForInTheKindItsNameSays) {
  LevelSet mine = RandomLevels(55), old = RandomLevels(56);
  WriteLevelFile("mine.85s", mine);
  WriteFileBytes("old.ASM", EditorSource(old));
  // The picks fill the new set in the order given: levels 1 to 10 of mine, then 3, 5 and 7 of old
  // at indexes 10 to 12, then the built-in 14 to 25 at 13 to 24. That is 10 + 3 + 12 = 25 levels,
  // with level n of a file at index n - 1.
  LevelSet expected{};
  for (int i = 0; i < 10; ++i) expected[i] = mine[i];
  expected[10] = old[2], expected[11] = old[4], expected[12] = old[6];
  for (int i = 13; i < 25; ++i) expected[i] = DefaultLevels[i];

  BinaryRun run = Qxlevels({"pick", "mine.85s:1-10", "old.ASM:3,5,7", "default:14-25", "-o", "new.85S"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err + run.out, "");
  ExpectPackedLevelFile("new.85S", expected);

  // The same picks with another ending must give a source instead of a level file, compared byte
  // for byte with what FormatAsmSource makes of the expected set.
  run = Qxlevels({"pick", "mine.85s:1-10", "old.ASM:3,5,7", "default:14-25", "-o", "new.asm"});
  EXPECT_EQ(run.status, 0) << run.err;
  static AsmSourceText source;
  FormatAsmSource(expected, source);
  EXPECT_EQ(ReadFileBytes("new.asm"), std::string(source.View()));

  // Level 4 of the odd set has bricks but no normal one: 0xAA is four bricks of code 2, 0xFF four
  // of code 3 and 0x00 four gaps, and a normal brick has code 1. So the warning must look for
  // normal bricks and not just for an empty level.
  LevelSet backwards{};
  for (int i = 0; i < 25; ++i) backwards[i] = mine[24 - i];
  backwards[3] = {};
  backwards[3][0] = {0xAA, 0xFF, 0x00};  // unbreakable and bonus bricks only
  WriteLevelFile("odd.85s", backwards);
  // A range may run downwards, and standard input may be one of the files. 25-22 gives four
  // levels, odd's level 4 the fifth, and 20-1 the other twenty. The warning therefore speaks of
  // level 5, the place in the new set, not of level 4, where the level came from.
  run = Qxlevels({"pick", "mine.85s:25-22", "odd.85s:4", "-:20-1", "-o", "back.85s"}, ReadFileBytes("mine.85s"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "qxlevels: warning: level 5 has no normal brick: the editor puts its built-in level 5 in its place when "
            "the level is left\n");
  // Starting from the reversed set, index 3 has to get back mine's level 22, which the odd level
  // had displaced, and the odd level moves to index 4. From index 5 on, both sets hold mine[24 -
  // i].
  LevelSet picked = backwards;
  picked[4] = backwards[3];
  for (int i = 5; i < 25; ++i) picked[i] = mine[24 - i];
  picked[3] = mine[21];
  ExpectPackedLevelFile("back.85s", picked);
}

TEST_F(QxlevelsCommandTest, PickRefusesAWrongPickWithItsReasonAndWritesNothing) {
  WriteLevelFile("a.85s", RandomLevels(57));
  struct Case {
    std::vector<std::string> picks;
    int status;
    std::string message;
  };
  // A set must come to exactly 25 levels, so one too few and one too many are both tried. When a
  // pick takes the set past the end, the message names it; with 26 picks or more the number of
  // picks is already too great, and none is named. Ranges are tried just outside both ends, at 0
  // and at 26.
  const std::vector<Case> cases = {
      {{"a.85s:1-24"}, 65, "qxlevels: the picks make 24 levels; a level set has 25\n"},
      {{"a.85s:1-25", "default:1"}, 65, "qxlevels: default:1: the picks make more than 25 levels\n"},
      {std::vector<std::string>(26, "default:1"), 65, "qxlevels: the picks make more than 25 levels\n"},
      {std::vector<std::string>(40, "default:1"), 65, "qxlevels: the picks make more than 25 levels\n"},
      {{"a.85s:1-20", "a.85s:21-26"}, 65, "qxlevels: a.85s:21-26: expected a level number 1 to 25 after '-'\n"},
      {{"a.85s:0-24"}, 65, "qxlevels: a.85s:0-24: expected a level number 1 to 25\n"},
      {{"a.85s:1;2"}, 65, "qxlevels: a.85s:1;2: expected ',' or '-' after a level number\n"},
      {{"a.85s"}, 65, "qxlevels: a.85s: expected FILE:LEVELS, such as default:1-25\n"},
      {{"b.85s:1-25"}, 66, "qxlevels: cannot read b.85s: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.picks));
    std::vector<std::string> call = {"pick"};
    call.insert(call.end(), c.picks.begin(), c.picks.end());
    call.insert(call.end(), {"-o", "new.85s"});
    BinaryRun run = Qxlevels(call);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
  }
  // No new.85s exists after nine refusals, including the one where the first file was good and the
  // second missing.
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"a.85s"});
}

TEST_F(QxlevelsCommandTest, DiffNamesExactlyTheLevelsThatDiffer) {
  LevelSet a = RandomLevels(58);
  LevelSet b = a;
  // The row is cleared in both sets first, so the change is exactly from nothing to a normal brick
  // whatever the random levels held. Bricks lie four to a byte from the high bits down: brick 6 is
  // the second of byte 1, and code 1 there is 0x10.
  a[2][0] = {0x00, 0x00, 0x00};
  b[2][0] = {0x00, 0x10, 0x00};  // brick 6 of the top row of level 3: none to normal
  // XOR with both bits of a brick changes its code whatever it was. 0xC3 covers the first and last
  // bricks of byte 2, numbers 9 and 12; 0x30 in byte 0 covers brick 2.
  b[16][5][2] ^= 0xC3;           // bricks 9 and 12 of the bottom row of level 17
  b[16][1][0] ^= 0x30;           // brick 2 of row 2
  WriteLevelFile("a.85s", a);
  // One set is a level file and the other a source, so levels are compared, not the bytes of the
  // files.
  WriteFileBytes("b.asm", EditorSource(b));

  BinaryRun run = Qxlevels({"diff", "a.85s", "b.asm"});
  // As with the diff tool, 0 means equal, 1 different and 2 trouble, which is why diff does not
  // use 66 for an unreadable file.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  // Two names and a blank line come first. Level 3 then has a heading, six rows and one line of
  // marks; after a blank line, level 17 has a heading, six rows and two lines of marks, since two
  // of its rows differ. That makes 21 lines.
  ASSERT_EQ(lines.size(), 3u + 1 + 6 + 1 + 1 + 1 + 6 + 2) << run.out;
  EXPECT_EQ(lines[0], "A: a.85s") << "the set on the left";
  EXPECT_EQ(lines[1], "B: b.asm");
  EXPECT_EQ(lines[2], "");
  lines.erase(lines.begin(), lines.begin() + 3);
  EXPECT_EQ(lines[0], "level 3: 1 brick differs");
  // A row is 14 characters, a border on each side of twelve bricks, and two blanks part the pair:
  // 14 + 2 + 14 = 30. Brick n is at position n on the left and 16 + n on the right, so brick 6 is
  // at 6 and 22, where the marks below must stand too.
  EXPECT_EQ(lines[1].size(), 30u) << "show's rows, side by side";
  EXPECT_NE(lines[1].substr(6, 1), lines[1].substr(22, 1)) << "brick 6 of the top row";
  EXPECT_EQ(lines[2], "      ^               ^");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "level 17: 3 bricks differ");
  EXPECT_EQ(lines[12], "  ^               ^");
  // Bricks 9 and 12 are marked at 9 and 12, and again at 25 and 28.
  EXPECT_EQ(lines[17], "         ^  ^            ^  ^");
  // The rows are show's: level 3 is the third of the first group of its picture, level 17 the
  // second of the fourth, whose rows start 3 x 8 + 1 lines down.
  std::vector<std::u32string> showA = PictureLines(Qxlevels({"show", "a.85s"}).out);
  std::vector<std::u32string> showB = PictureLines(Qxlevels({"show", "b.asm"}).out);
  // In show's picture the levels of a group stand 16 characters apart, so the third begins at 32
  // and the second at 16. Taking the rows from show itself keeps the two commands drawing bricks
  // alike.
  EXPECT_EQ(PictureLines(lines[1].substr(0, 14))[0], showA[1].substr(32, 14));
  EXPECT_EQ(PictureLines(lines[1].substr(16))[0], showB[1].substr(32, 14));
  EXPECT_EQ(PictureLines(lines[16].substr(0, 14))[0], showA[3 * 8 + 6].substr(16, 14));
  EXPECT_EQ(PictureLines(lines[16].substr(16))[0], showB[3 * 8 + 6].substr(16, 14));

  // Equal sets are named too, and nothing follows their names.
  run = Qxlevels({"diff", "a.85s", "-"}, Bytes(FormatTi85LevelFile(a)));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "A: a.85s\nB: <stdin>\n");
  run = Qxlevels({"diff", "-", "default"}, Bytes(FormatTi85LevelFile(a)));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("level ")), "A: <stdin>\nB: default\n\n");
  run = Qxlevels({"diff", "default", "default"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "A: default\nB: default\n");

  // The first set is readable, yet its name is not printed: the output stays empty until both
  // inputs have been read.
  run = Qxlevels({"diff", "a.85s", "missing.85s"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "qxlevels: cannot read missing.85s: No such file or directory\n");
  EXPECT_EQ(run.out, "");
}

// However a command reads its input (as a source, a level file, a TI-85 file, one of several),
// a missing or unreadable one is told in the same words, with 66 (diff: 2).
TEST_F(QxlevelsCommandTest, AMissingOrUnreadableInputReadsTheSameInEveryCommand) {
  WriteLevelFile("a.85s", RandomLevels(65));
  WriteLevelFile("locked.85s", RandomLevels(65));
  std::filesystem::create_directory("dir.85s");
  GiveScratchToRunner();
  ASSERT_EQ(chmod("locked.85s", 0), 0);
  struct Input {
    std::string name;
    std::string reason;
  };
  const std::vector<Input> inputs = {
      {"missing.85s", "No such file or directory"},
      {"default.85s", "No such file or directory"},  // not the built-in levels
      {"dir.85s", "Is a directory"},
      {"locked.85s", "Permission denied"},
  };
  RunOptions options;
  // Permission bits do not stop root, who could read a file of mode 0. Without this, the locked
  // case would fail wherever the tests run as root.
  options.unprivileged = true;
  for (const Input& input : inputs) {
    const std::string& name = input.name;
    // Pick gets a good file before the bad one and diff gets the bad one on either side, so the
    // message must name the input that failed, not the first. For pick it names the file without
    // the levels asked of it.
    const std::vector<std::vector<std::string>> calls = {
        {"pack", name},
        {"import", name},
        {"unpack", name},
        {"pick", "a.85s:1-5", name + ":1-20", "-o", "new.85s"},
        {"diff", name, "a.85s"},
        {"diff", "a.85s", name},
        {"show", name},
        {"show", "--png", "new.png", name},
    };
    for (const std::vector<std::string>& call : calls) {
      SCOPED_TRACE(testing::PrintToString(call));
      BinaryRun run = Qxlevels(call, "", options);
      EXPECT_EQ(run.status, call[0] == "diff" ? 2 : 66);
      EXPECT_EQ(run.err, "qxlevels: cannot read " + name + ": " + input.reason + "\n");
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{"a.85s", "dir.85s", "locked.85s"}));
}

// Every command keeps its buffers for its own call: the same call again in the same process
// (a front end, a test) gives the same result, not the remains of the first.
TEST_F(QxlevelsCommandTest, EachCommandRunsAgainInTheSameProcess) {
  LevelSet mine = RandomLevels(64);
  WriteLevelFile("mine.85s", mine);
  WriteFileBytes("link.85s", LinkProgramFile(mine));
  LevelSet picked = mine;
  for (int i = 10; i < LevelCount; ++i) picked[i] = DefaultLevels[i];
  struct Case {
    std::vector<std::string> call;
    int status;
    const char* written;
  };
  // The order counts: pack reads the mine.asm that unpack wrote just before. The calls that
  // replace a file with --no-backup leave no copies behind when they run a second time.
  const std::vector<Case> cases = {
      {{"pick", "mine.85s:1-10", "default:11-25", "-o", "picked.85s", "--no-backup"}, 0, "picked.85s"},
      {{"pick", "-:1-10", "default:11-25", "-o", "picked.asm", "--no-backup"}, 0, "picked.asm"},
      {{"import", "link.85s", "-o", "imported.85s", "--no-backup"}, 0, "imported.85s"},
      {{"unpack", "mine.85s", "-o", "mine.asm", "--no-backup"}, 0, "mine.asm"},
      {{"pack", "mine.asm", "-o", "packed.85s", "--no-backup"}, 0, "packed.85s"},
      {{"show", "--png", "mine.png", "mine.85s"}, 0, "mine.png"},
      {{"diff", "mine.85s", "default"}, 1, nullptr},
      {{"show", "mine.85s"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    std::string results[2];
    for (std::string& result : results) {
      std::vector<std::string> words = {"qxlevels"};
      words.insert(words.end(), c.call.begin(), c.call.end());
      // The pointers go into the strings of words, so words must not change once they are taken.
      // The null at the end is what main would get too.
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      // Standard input, for a pick from it, is the level file.
      ASSERT_NE(std::freopen("mine.85s", "r", stdin), nullptr);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      // A save holds the signals from its rename to the process's exit; this process goes on,
      // and the runs it starts later must not inherit them held.
      sigset_t mask;
      ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &mask), 0);
      int status = RunQxlevels(static_cast<int>(words.size()), argv.data());
      ASSERT_EQ(sigprocmask(SIG_SETMASK, &mask, nullptr), 0);
      result = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, c.status) << result;
      // The written file's bytes join the captured text, so the comparison of the two runs covers
      // what was written as well as what was said.
      if (c.written != nullptr) result += ReadFileBytes(c.written);
    }
    EXPECT_EQ(results[1], results[0]);
  }
  // Two equal results could still be equally wrong, so the files are also held against sets worked
  // out here.
  ExpectPackedLevelFile("picked.85s", picked);
  static AsmSourceText source;
  FormatAsmSource(picked, source);
  EXPECT_EQ(ReadFileBytes("picked.asm"), std::string(source.View()));
  EXPECT_EQ(ReadFileBytes("imported.85s"), Bytes(FormatTi85LevelFile(mine)));
  EXPECT_EQ(ReadFileBytes("packed.85s"), ReadFileBytes("imported.85s"));
}

// pack, import, unpack and pick, each told to write its own input, directly or through a link.
TEST_F(QxlevelsCommandTest, AnOutputThatIsTheInputItselfIsRefusedAndLeftAlone) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(59)));
  std::string levelFile = Bytes(FormatTi85LevelFile(RandomLevels(59)));
  WriteFileBytes(LevelFileName, levelFile);
  WriteFileBytes("source", EditorSource(RandomLevels(59)));  // a source's name need not end in .ASM
  ASSERT_EQ(symlink(AsmName, "link.asm"), 0);
  ASSERT_EQ(symlink(AsmName, "link.85s"), 0);
  // A hard link has no target to follow and a name of its own. It can be known for the input just
  // by being the same file on the disk, so comparing names or resolving symbolic links would miss
  // it.
  ASSERT_EQ(link(LevelFileName, "hard.85s"), 0);
  std::string asmBytes = ReadFileBytes(AsmName);
  struct Case {
    std::vector<std::string> call;
    std::string message;
  };
  // When both names are the same the message gives it once; when they differ it also names the
  // input, as the user may not know that they are one file. In the last case the input is the link
  // and the output its target, the other way round from the cases before.
  const std::vector<Case> cases = {
      {{"pack", "source", "-o", "source"}, "qxlevels: source: is the input itself; nothing written\n"},
      {{"pack", "-o", "link.85s"}, "qxlevels: link.85s: is the input QXLEVELS.ASM itself; nothing written\n"},
      {{"import", LevelFileName, "-o", "hard.85s"},
       "qxlevels: hard.85s: is the input QXLEVELS.85S itself; nothing written\n"},
      {{"unpack", AsmName, "-o", AsmName}, "qxlevels: QXLEVELS.ASM: is the input itself; nothing written\n"},
      {{"unpack", AsmName, "-o", "link.asm"},
       "qxlevels: link.asm: is the input QXLEVELS.ASM itself; nothing written\n"},
      {{"pick", "default:1-20", "link.asm:1-5", "-o", AsmName},
       "qxlevels: QXLEVELS.ASM: is the input link.asm itself; nothing written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call);
    // 73 is the status of sysexits.h for an output that cannot be created; the inputs themselves
    // are readable.
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_EQ(ReadFileBytes(AsmName), asmBytes);
  EXPECT_EQ(ReadFileBytes(LevelFileName), levelFile);
  EXPECT_EQ(ReadFileBytes("source"), asmBytes);
  EXPECT_EQ(DirectoryNames(directory_),
            (std::vector<std::string>{LevelFileName, AsmName, "hard.85s", "link.85s", "link.asm", "source"}));
}

TEST_F(QxlevelsCommandTest, AReplacedFileIsKeptAsTildeUnlessNoBackup) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(60)));
  WriteFileBytes(LevelFileName, "the old level file");
  struct stat old;
  // The inode number is noted before the replacement. Finding it again under the name with the
  // tilde proves that the old file was kept itself and not copied.
  ASSERT_EQ(stat(LevelFileName, &old), 0);
  ASSERT_EQ(Qxlevels({"pack"}).status, 0);
  EXPECT_EQ(ReadFileBytes("QXLEVELS.85S~"), "the old level file");
  struct stat kept;
  ASSERT_EQ(stat("QXLEVELS.85S~", &kept), 0);
  EXPECT_EQ(kept.st_ino, old.st_ino) << "the old file itself, with its permissions and owner";
  ExpectPackedLevelFile(LevelFileName, RandomLevels(60));

  WriteFileBytes(AsmName, EditorSource(RandomLevels(61)));
  ASSERT_EQ(Qxlevels({"pack", "--no-backup"}).status, 0);
  EXPECT_EQ(ReadFileBytes("QXLEVELS.85S~"), "the old level file") << "no new backup";
  ExpectPackedLevelFile(LevelFileName, RandomLevels(61));

  // A link is kept and points at the new file; the old one stays beside the file it names.
  std::filesystem::create_directory("real");
  WriteFileBytes("real/levels.85s", "older");
  ASSERT_EQ(symlink("real/levels.85s", "levels.85s"), 0);
  ASSERT_EQ(Qxlevels({"pack", "-o", "levels.85s"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink("levels.85s"));
  EXPECT_EQ(ReadFileBytes("real/levels.85s~"), "older");
  ExpectPackedLevelFile("real/levels.85s", RandomLevels(61));

  // A failed write leaves the old file where it was, and makes no backup.
  std::filesystem::remove("QXLEVELS.85S~");
  std::string current = ReadFileBytes(LevelFileName);
  RunOptions options;
  // A level file is longer than 300 bytes, so the write breaks off partway. Status 74 is an input
  // or output error, apart from the 73 of a file that could not be created.
  options.fileSizeLimit = 300;
  BinaryRun run = Qxlevels({"pack"}, "", options);
  EXPECT_EQ(run.status, 74);
  EXPECT_EQ(ReadFileBytes(LevelFileName), current);
  EXPECT_FALSE(std::filesystem::exists("QXLEVELS.85S~"));

  // Nor is anything replaced when the old file cannot be kept.
  std::filesystem::create_directory("QXLEVELS.85S~");
  WriteFileBytes(AsmName, EditorSource(RandomLevels(62)));
  run = Qxlevels({"pack"});
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(run.err, "qxlevels: cannot keep the old QXLEVELS.85S as QXLEVELS.85S~: Is a directory\n");
  EXPECT_EQ(ReadFileBytes(LevelFileName), current);
  // The listing also shows that neither failure left an unfinished file behind.
  EXPECT_EQ(DirectoryNames(directory_),
            (std::vector<std::string>{LevelFileName, "QXLEVELS.85S~", AsmName, "levels.85s", "real"}));
}

TEST_F(QxlevelsCommandTest, StandardInputAndOutputStandForOneFile) {
  LevelSet levels = RandomLevels(62);
  levels[1] = {};  // packed as it is, with a warning
  BinaryRun run = Qxlevels({"pack", "-", "-o", "-"}, EditorSource(levels));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Bytes(FormatTi85LevelFile(levels)));
  EXPECT_EQ(run.err,
            "qxlevels: warning: level 2 has no normal brick: the editor puts its built-in level 2 in its place when "
            "the level is left\n");
  WriteFileBytes("levels.asm", EditorSource(levels));
  // Standard input has no name to tell its kind by, so the level file must be known by its
  // content; the picture has to match the one made from the source with the same levels.
  EXPECT_EQ(Qxlevels({"show", "-"}, Bytes(FormatTi85LevelFile(levels))).out, Qxlevels({"show", "levels.asm"}).out);
  run = Qxlevels({"show", "-"}, "Level00:\n");
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.err, "<stdin>:2:1: expected .db and three bytes\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"levels.asm"});
}

// "-" is standard input as it stands, read once to its end: after a shell has read a line of it,
// past a first set in the same file, a FIFO whose writer is gone or still writing, a socket.
TEST_F(QxlevelsCommandTest, StandardInputIsReadFromWhereItStands) {
  LevelSet levels = RandomLevels(63);
  const std::string file = Bytes(FormatTi85LevelFile(levels));
  const std::string other = Bytes(FormatTi85LevelFile(RandomLevels(64)));
  WriteFileBytes("a.85s", file);
  const std::string picture = Qxlevels({"show", "a.85s"}).out;
  struct Case {
    const char* what;
    std::string script;  // runs the command, "$@"
    std::string input;
  };
  // Each script uses up or prepares standard input and then becomes the command through exec, so
  // the status is the command's own. A program that went back to the start of its input would meet
  // the shell's line, or the other set of levels. In both FIFO cases the name is removed before
  // the command starts, so the open descriptor is all it has to read from.
  const std::vector<Case> cases = {
      {"a line read by the shell", "read line; exec \"$@\"", "levels of yesterday\n" + file},
      {"past the first of two sets", "dd bs=540 count=1 of=/dev/null status=none; exec \"$@\"", other + file},
      {"a FIFO whose writer has finished",
       "mkfifo f; cat a.85s > f & exec < f; wait; rm f; exec \"$@\"", ""},
      {"a FIFO whose writer is still writing",
       "mkfifo f; { cat a.85s; sleep 0.3; } > f & exec < f; rm f; exec \"$@\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    // With sh -c the word after the script becomes $0. The extra "sh" fills that place, so that
    // "$@" holds the command complete from its first word.
    options.wrapper = {"/bin/sh", "-c", c.script, "sh"};
    BinaryRun run = Qxlevels({"show", "-"}, c.input, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, picture);
    options.wrapper = {"/bin/sh", "-c", c.script, "sh"};
    // The picture shows that the right levels were read; diff adds that they are all equal to the
    // file's, through another command's reading of "-".
    run = Qxlevels({"diff", "-", "a.85s"}, c.input, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
  }

  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // The whole file goes into the socket before the command starts. It is small enough to wait in
  // the socket's buffer, so this write needs no reader yet.
  ASSERT_EQ(write(ends[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
  // This gives the reader its end of input. The descriptor stays open in the test until after the
  // run, so without the shutdown the command would wait for more bytes and the test would hang.
  ASSERT_EQ(shutdown(ends[1], SHUT_WR), 0);
  RunOptions fromSocket;
  fromSocket.input = ends[0];
  BinaryRun run = Qxlevels({"show", "-"}, "", fromSocket);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, picture);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"a.85s"});
}

// A FIFO named as the input is read once, while its writer writes, as any file is.
TEST_F(QxlevelsCommandTest, ANamedFifoIsReadOnce) {
  LevelSet levels = RandomLevels(65);
  WriteLevelFile("a.85s", levels);
  WriteFileBytes("a.asm", EditorSource(levels));
  const std::string picture = Qxlevels({"show", "a.85s"}).out;
  for (const char* input : {"a.85s", "a.asm"}) {
    SCOPED_TRACE(input);
    RunOptions options;
    // The writer sends the file once. A command that opened the name a first time to see its kind
    // and again to read it would wait for a second writer or lose bytes, and the picture would not
    // come out right.
    options.wrapper = {"/bin/sh", "-c", std::string("mkfifo f; cat ") + input + " > f & exec \"$@\"", "sh"};
    BinaryRun run = Qxlevels({"show", "f"}, "", options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, picture);
    // The FIFO outlives the run, and mkfifo would fail on the next pass if the name were still
    // taken.
    std::filesystem::remove("f");
  }
}

// The picture read back, as a viewer shows it.
struct DecodedPicture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;
  // Pixels are three bytes each, row after row with no padding. The place is not checked against
  // the picture's size, so callers must stay inside it. The values come back as int so that a
  // failed comparison prints numbers.
  std::vector<int> At(int x, int y) const {
    const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
  }
  // The red value alone decides, which is enough for dark text on white but says nothing about the
  // coloured bricks.
  bool Ink(int x, int y) const { return At(x, y)[0] < 128; }  // text on white paper
};

DecodedPicture ReadPng(const std::string& path) {
  DecodedPicture picture;
  png_image image{};
  // libpng's simplified reader wants the version set and the rest of the structure zero before the
  // first call.
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  // The format is chosen between the two calls: the first fills in the width and height from the
  // file, and PNG_IMAGE_SIZE needs those and the format to give the size of the buffer. The second
  // call then converts whatever the file holds to three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr), 0) << image.message;
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

// The digits of the levels' numbers as a reader sees them: 3 x 5 dots.
constexpr const char* DigitShapes[10] = {
    "###" "#.#" "#.#" "#.#" "###", ".#." "##." ".#." ".#." "###", "###" "..#" "###" "#.." "###",
    "###" "..#" ".##" "..#" "###", "#.#" "#.#" "###" "..#" "..#", "###" "#.." "###" "..#" "###",
    "###" "#.." "###" "#.#" "###", "###" "..#" "..#" ".#." ".#.", "###" "#.#" "###" "#.#" "###",
    "###" "#.#" "###" "..#" "###",
};

// The number in the label's band, read from its ink: the dot is a fifth of the ink's height,
// each digit three dots and a space wide. -1 for ink that is no number; `centre` is the ink's.
int ReadLabel(const DecodedPicture& picture, const PixelBox& box, int& centre) {
  // The bounds start inside out, so the first dark pixel sets all four, and right stays at -1 when
  // there is none. In that case centre is left as the caller set it.
  int left = box.x + box.width, right = -1, top = box.y + box.height, bottom = -1;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x)
      if (picture.Ink(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return -1;
  centre = (left + right + 1) / 2;
  int dot = (bottom - top + 1) / 5;
  // The last digit has no space after it, so one dot is added to the width to make it a multiple
  // of four dots. Two digits with dots of 2 pixels are 14 wide: 14 + 2 = 16, and 16 / 8 = 2. This
  // works because each digit's shape has ink on all four sides of its 3 x 5 field.
  if (dot == 0 || (right - left + 1 + dot) % (4 * dot) != 0) return -1;
  int digits = (right - left + 1 + dot) / (4 * dot);
  int number = 0;
  for (int digit = 0; digit < digits; ++digit) {
    std::string shape;
    for (int row = 0; row < 5; ++row)
      for (int column = 0; column < 3; ++column)
        shape += picture.Ink(left + (4 * digit + column) * dot + dot / 2, top + row * dot + dot / 2) ? '#' : '.';
    // Comparing with a std::string compares the text and not the pointers. A shape not in the
    // table gives the end, 10, and the label is no number.
    int value = static_cast<int>(std::find(DigitShapes, DigitShapes + 10, shape) - DigitShapes);
    if (value == 10) return -1;
    number = number * 10 + value;
  }
  return number;
}

// Up to `count` characters from `place`, each read dot by dot against the font; a run stops at
// a blank when `toBlank`, and trailing blanks go. A cell that is no glyph reads as '\x7f'.
std::string ReadText(const DecodedPicture& picture, PixelPlace place, int count, bool toBlank) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The glyph is built up from the picture in the font's own form, one byte a row with the
    // leftmost dot at bit 0x10. A dot third from the left is 0x10 >> 2 = 0x04.
    Glyph seen{};
    for (int row = 0; row < GlyphHeight; ++row)
      for (int dot = 0; dot < GlyphWidth; ++dot)
        if (picture.Ink(place.x + i * TextAdvance + dot * TextDot, place.y + row * TextDot))
          seen[row] = static_cast<uint8_t>(seen[row] | 0x10 >> dot);
    char c = '\x7f';
    // The search does not stop at a match, so it relies on no two characters looking alike; the
    // font test below makes sure of that.
    for (char candidate = ' '; candidate <= '~'; ++candidate)
      if (GlyphOf(candidate) == seen) c = candidate;
    if (toBlank && c == ' ') break;
    text += c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(QxlevelsCommandTest, ThePicturesFontTellsEveryCharacterApart) {
  // ReadText can name a character only if its glyph is its own. Each pair is compared once, b
  // staying below a.
  for (char a = ' '; a <= '~'; ++a)
    for (char b = ' '; b < a; ++b) EXPECT_NE(GlyphOf(a), GlyphOf(b)) << a << " and " << b;
  // A character outside the font is drawn as a question mark. 0x80 is a negative char on many
  // platforms, so this also tries a value below the table as well as one above it.
  EXPECT_EQ(GlyphOf('\x80'), GlyphOf('?'));
}

// The picture decoded again: the colour at the middle of every brick is its kind's, the number
// above each level is its own, the legend names each colour, the title the file.
TEST_F(QxlevelsCommandTest, ThePictureShowsEachBricksKind) {
  LevelSet levels = RandomLevels(63);
  WriteLevelFile("levels.85s", levels);
  BinaryRun run = Qxlevels({"show", "--png", "levels.png", "levels.85s"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");

  DecodedPicture picture = ReadPng("levels.png");
  EXPECT_LE(picture.width, 1024u);
  ASSERT_EQ(picture.width, static_cast<unsigned>(PictureWidth));
  ASSERT_EQ(picture.height, static_cast<unsigned>(PictureHeight));
  int kinds[4] = {};
  for (int level = 0; level < LevelCount; ++level)
    for (int row = 1; row <= LevelRows; ++row)
      for (int brick = 1; brick <= RowBricks; ++brick) {
        PixelPlace middle = BrickMiddle(level, row, brick);
        // Rows and bricks count from 1 here, as BrickMiddle takes them. Brick 6 is in byte 5 / 4 =
        // 1, shifted down by 6 - 2 * 1 = 4, which leaves its two bits.
        uint8_t byte = levels[level][row - 1][(brick - 1) / 4];
        int code = (byte >> (6 - 2 * ((brick - 1) % 4))) & 3;
        ++kinds[code];
        const PictureColour& colour = BrickColours[code];
        ASSERT_EQ(picture.At(middle.x, middle.y), std::vector<int>({colour.red, colour.green, colour.blue}))
            << "level " << level + 1 << ", row " << row << ", brick " << brick;
      }
  // A kind that the random levels did not contain would leave its colour untested without any
  // other sign.
  for (int count : kinds) EXPECT_GT(count, 0) << "every kind is tried";

  for (int level = 0; level < LevelCount; ++level) {
    PixelBox box = LabelBox(level);
    int centre = 0;
    EXPECT_EQ(ReadLabel(picture, box, centre), level + 1) << "the number above level " << level + 1;
    // Both sides are doubled so that an odd width needs no half pixels; a difference of 2 allows
    // the label to be one pixel off the middle.
    EXPECT_LE(std::abs(2 * centre - (2 * box.x + box.width)), 2) << "centred over level " << level + 1;
  }

  for (int code = 0; code < 4; ++code) {
    PixelBox swatch = LegendSwatch(code);
    const PictureColour& colour = BrickColours[code];
    EXPECT_EQ(picture.At(swatch.x + swatch.width / 2, swatch.y + swatch.height / 2),
              std::vector<int>({colour.red, colour.green, colour.blue}))
        << "the legend's block of " << BrickNames[code];
    // Reading stops at the first blank, since other parts of the legend may follow on the same
    // line. The title below is read with its blanks, as a file's name can contain them.
    EXPECT_EQ(ReadText(picture, LegendNamePlace(code), 20, true), BrickNames[code]);
  }
  EXPECT_EQ(ReadText(picture, TitlePlace(), TitleCharacters, false), "levels.85s");

  // In grey scale the four kinds still stand apart.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      // These are the usual weights for brightness, green counting most. The gap of more than 40
      // out of 255 keeps the kinds apart on a grey print or for a reader who does not see the
      // colours.
      auto grey = [](const PictureColour& c) { return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue; };
      EXPECT_GT(std::abs(grey(BrickColours[i]) - grey(BrickColours[j])), 40.0) << i << " and " << j;
    }

  // The bytes must match the file's, so the picture may hold nothing that changes from run to run.
  run = Qxlevels({"show", "--png", "-", "levels.85s"});
  EXPECT_EQ(run.out, ReadFileBytes("levels.png"));
  run = Qxlevels({"show", "--png", "levels.85s", "levels.85s"});
  EXPECT_EQ(run.status, 73) << "the picture is not written over the levels";
  run = Qxlevels({"show", "--png", "missing/levels.png", "levels.85s"});
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(run.err, "qxlevels: cannot create missing/levels.png: No such file or directory\n");
}

// show --png PICTURE replaces only a PNG (or an empty file): a level file, a source or any
// other file named where the picture's name belongs (show --png QXLEVELS.85S) is left as it was,
// and the line says what to type. A PNG is replaced as every output is, the old one kept.
TEST_F(QxlevelsCommandTest, APictureReplacesOnlyAPicture) {
  LevelSet levels = RandomLevels(68);
  const std::string levelFile = Bytes(FormatTi85LevelFile(levels));
  WriteFileBytes(LevelFileName, levelFile);
  // The old picture shows the built-in levels and the new one the random set. They have to differ,
  // or the check of the backup at the end could not tell one from the other.
  ASSERT_EQ(Qxlevels({"show", "--png", "old.png", "default"}).status, 0);
  const std::string oldPicture = ReadFileBytes("old.png");
  const std::string newPicture = Qxlevels({"show", "--png", "-", LevelFileName}).out;
  ASSERT_NE(oldPicture, newPicture);
  WriteFileBytes("mine.asm", EditorSource(levels));
  WriteFileBytes("notes.png", "my notes\n");
  // A PNG begins with a signature of eight bytes. Seven of them are right here and the last is
  // missing, so a file too short to hold it must count as no picture.
  WriteFileBytes("cut.png", oldPicture.substr(0, 7));
  // The link has a picture's ending but leads to the level file. Its case reads mine.asm, so the
  // refusal comes from what the link leads to and not from output and input being one file.
  ASSERT_EQ(symlink(LevelFileName, "link.png"), 0);
  struct Case {
    std::vector<std::string> call;
    const char* picture;
  };
  const std::vector<Case> cases = {
      {{"show", "--png", LevelFileName}, LevelFileName},  // no QXLEVELS.ASM to read: the slip is told first
      {{"show", "--png", "mine.asm", LevelFileName}, "mine.asm"},
      {{"show", "--png", "notes.png", LevelFileName}, "notes.png"},
      {{"show", "--png", "cut.png", LevelFileName}, "cut.png"},
      {{"show", "--png", "link.png", "mine.asm"}, "link.png"},
  };
  // The contents are noted before and compared after all the refusals. The link needs no entry of
  // its own, as its target is the first of the four.
  std::vector<std::string> before;
  for (const char* name : {LevelFileName, "mine.asm", "notes.png", "cut.png"}) before.push_back(ReadFileBytes(name));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call);
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(run.err, std::string("qxlevels: ") + c.picture +
                           ": not a PNG picture, left as it is (the picture's name comes first: show --png "
                           "PICTURE [FILE])\n");
    EXPECT_EQ(run.out, "");
  }
  std::vector<std::string> after;
  for (const char* name : {LevelFileName, "mine.asm", "notes.png", "cut.png"}) after.push_back(ReadFileBytes(name));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(std::filesystem::is_symlink("link.png"));

  WriteFileBytes("empty.png", "");
  // The first pass replaces the old picture and keeps it. The second would write the same bytes
  // again; had it made a backup, old.png~ would now hold the new picture. The empty file has no
  // signature but nothing to lose, and is kept as an empty backup.
  for (const char* picture : {"old.png", "old.png", "empty.png"}) {
    SCOPED_TRACE(picture);
    BinaryRun run = Qxlevels({"show", "--png", picture, LevelFileName});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(picture), newPicture);
  }
  EXPECT_EQ(ReadFileBytes("old.png~"), oldPicture) << "kept once; the same picture again keeps it";
  EXPECT_EQ(ReadFileBytes("empty.png~"), "");

  // A file that cannot be read may be no picture either: it is left as it is.
  WriteFileBytes("locked.png", levelFile);
  GiveScratchToRunner();
  ASSERT_EQ(chmod("locked.png", 0), 0);
  RunOptions options;
  options.unprivileged = true;
  BinaryRun run = Qxlevels({"show", "--png", "locked.png", LevelFileName}, "", options);
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(run.err, "qxlevels: cannot read locked.png to see that it is a PNG picture: Permission denied\n");
  // The mode is given back so that the test itself can read the file and see its bytes unchanged.
  ASSERT_EQ(chmod("locked.png", 0600), 0);
  EXPECT_EQ(ReadFileBytes("locked.png"), levelFile);
  EXPECT_EQ(DirectoryNames(directory_),
            (std::vector<std::string>{LevelFileName, "cut.png", "empty.png", "empty.png~", "link.png", "locked.png",
                                      "mine.asm", "notes.png", "old.png", "old.png~"}));
}

// The title is the name as given, in the font's characters, and of a long name its end.
TEST_F(QxlevelsCommandTest, ThePicturesTitleNamesTheFile) {
  std::string deep = std::string(70, 'd') + "/QXLEVELS (2027).85S";
  std::filesystem::create_directory(std::string(70, 'd'));
  const std::string levelFile = Bytes(FormatTi85LevelFile(RandomLevels(67)));
  // The file called QXLEVELS.ASM holds a level file's bytes, so the title must come from the name
  // while the kind is told from the content.
  for (const char* name : {"niveaux-\u00e9t\u00e9.85s", "QXLEVELS.ASM"}) WriteFileBytes(name, levelFile);
  WriteFileBytes(deep, levelFile);
  struct Case {
    std::string file, title;
  };
  const std::vector<Case> cases = {
      {"QXLEVELS.ASM", "QXLEVELS.ASM"},
      {"default", "default"},
      {"-", "<stdin>"},
      {"niveaux-\u00e9t\u00e9.85s", "niveaux-?t?.85s"},
      {deep, "..." + deep.substr(deep.size() - (TitleCharacters - 3))},
  };
  // If the title were ever made wide enough for the whole path, the case with the dots would no
  // longer test the shortening; this stops the test instead.
  ASSERT_GT(deep.size(), static_cast<size_t>(TitleCharacters));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The same input is passed to each run, though only the case "-" asks for it. title.png is
    // written over from case to case, which is allowed because it is a PNG.
    BinaryRun run = Qxlevels({"show", "--png", "title.png", c.file}, levelFile);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(ReadPng("title.png"), TitlePlace(), TitleCharacters, false), c.title);
  }
}

}  // namespace
