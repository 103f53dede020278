// The level file reader, through the program as a user starts it with a file, and through its
// own operations where the order of reads matters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "files/level_file.h"
#include "files/level_formats.h"
#include "files_support.h"
#include "io/io_error.h"
#include "level/level.h"
#include "qxlevels_support.h"
#include "test_support.h"

namespace {

// Shown when the file could be opened but its header test failed. A file that cannot be opened
// gets the other message, even when something by that name exists.
constexpr char FormatMessage[] = "That file doesn't seem to be in the proper format!";
constexpr char MissingMessage[] = "That file doesn't seem to exist!";

struct FileRun {
  int status;
  bool editorShown;  // the editor asked for a key
  std::string firstRow;
  std::string report;  // standard error after the screen
};

// Starts the program on `path` and leaves the editor with Esc at once.
FileRun StartWithLevelFile(const std::string& path) {
  TestBackend backend;
  backend.QueueKeys({27});
  int status = RunProgramWith(backend, {path.c_str()});
  return {status, backend.framesPresented > 0, ScreenRowText(1), backend.report};
}

// The message screen of a fatal file error: white on black, the message alone on row 1.
void ExpectFatalFileMessage(const FileRun& run, const std::string& message) {
  // The program treats a refused file as a normal end, so the status is 0 and the message is the
  // only sign of failure.
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.editorShown);
  EXPECT_EQ(run.firstRow, message);
  // The attribute and the rows below come from the live screen, not from `run`, so this check has
  // to come before another run starts.
  EXPECT_EQ(CellAt(1, 1).attribute, 0x0F);
  for (int row = 2; row <= ScreenRows; ++row) EXPECT_EQ(ScreenRowText(row), "") << "row " << row;
}

// Level data holds control bytes, so comparisons go through hex to keep failures readable. The
// upper-case digits must match the levels column of levels.tsv, which is compared as text.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    // The cast comes first because a negative char would index before the table. For example, 9Ah
    // gives digits[9] and digits[10], "9A".
    hex.push_back(digits[static_cast<uint8_t>(c) >> 4]);
    hex.push_back(digits[static_cast<uint8_t>(c) & 15]);
  }
  return hex;
}

LevelSet SetOfStoreBytes(const std::string& bytes) {
  LevelSet levels{};
  std::copy(bytes.begin(), bytes.end(), &levels[0][0][0]);
  return levels;
}

class LevelFileTest : public InScratchDirectory {};

// Each call builds a new file, so a table case can spoil one field without affecting the others.
Ti85LevelFile DistinctFile() {
  Ti85LevelFile file;
  file.levelData = DistinctLevelData();
  return file;
}

std::string Published() { return DistinctFile().Bytes(); }

// `bytes` is a function so that a case's file is built when the case runs, not while the static
// table is initialized.
struct HeaderCase {
  const char* what;
  std::function<std::string()> bytes;
  bool passes;
};

// Offsets count from the file's first byte. Signature (8) and the bytes after it (3) put the
// comment at 11, so 39 spaces place "ZS" at 50. The 42-byte comment ends at 52, and a data section
// length of 535Ah, stored low byte first, puts 5Ah 53h, "ZS", at 53 and 54.
const HeaderCase HeaderCases[] = {
    {"published layout, CR LF and 1Ah inside the level data", Published, true},
    {"signature in lower case",
     [] { auto f = DistinctFile(); f.signature = "**ti85**"; return f.Bytes(); }, false},
    {"signature one byte short",
     [] { auto f = DistinctFile(); f.signature = "**TI85*"; return f.Bytes(); }, false},
    {"variable name in lower case",
     [] { auto f = DistinctFile(); f.name = "qxlevels"; return f.Bytes(); }, true},
    {"another variable name",
     [] { auto f = DistinctFile(); f.name = "QXLEVELZ"; return f.Bytes(); }, false},
    {"\"zs\" in lower case",
     [] { auto f = DistinctFile(); f.comment = std::string(40, ' ') + "zs"; return f.Bytes(); }, false},
    {"\"ZS\" earlier in the comment",
     [] { auto f = DistinctFile(); f.comment = "ZS" + std::string(40, ' '); return f.Bytes(); }, false},
    {"\"ZS\" at offsets 50 and 51",
     [] { auto f = DistinctFile(); f.comment = std::string(39, ' ') + "ZS "; return f.Bytes(); }, true},
    {"\"ZS\" made by the data section length",
     [] { auto f = DistinctFile(); f.comment = std::string(42, ' '); f.dataSectionLength = 0x535A; return f.Bytes(); },
     true},
    {"CR at offset 50 ends the ZS window",
     [] { auto f = DistinctFile(); f.comment = std::string(39, ' ') + "\rZS"; return f.Bytes(); }, false},
    {"LF in the ZS window is an ordinary byte",
     [] { auto f = DistinctFile(); f.comment = std::string(39, ' ') + "\nZS"; f.headerLength = 0x0A0A; return f.Bytes(); },
     true},
    {"1Ah at offset 57 ends the ZS window",
     [] { auto f = DistinctFile(); f.variableDataLength = 0x011A; return f.Bytes(); }, false},
    {"CR LF after the signature moves the header two bytes on",
     [] { auto f = DistinctFile(); f.afterSignature = std::string("\r\n\x1A\x0C\x00", 5); return f.Bytes(); }, true},
    {"no 1Ah after the signature: the line skip runs into the data",
     [] { auto f = DistinctFile(); f.afterSignature = std::string("\x00\x0C\x00", 3); return f.Bytes(); }, false},
    {"9-character name: header length 0Dh at offset 55 ends the window",
     [] { auto f = DistinctFile(); f.name = "QXLEVELS1"; return f.Bytes(); }, false},
    {"10-character name starting with QXLEVELS",
     [] { auto f = DistinctFile(); f.name = "QXLEVELS10"; return f.Bytes(); }, true},
    {"type, lengths, string prefix and checksum hold anything",
     [] {
       // CR and 1Ah end the ZS window when they fall inside it. Here they sit in fields outside
       // it, where they must make no difference.
       auto f = DistinctFile();
       f.typeId = 0x1A;
       f.nameLength = 0x0D;
       f.dataSectionLength = 0;
       f.headerLength = 0x7777;
       f.variableDataLength = 0xFFFF;
       f.stringPrefix = std::string("\r\n\x1A\r\n\x1A\r\n\x1A\r\n\x1A\r\n", 14);
       // The checksum is the last two bytes, so it is overwritten in the finished file.
       std::string bytes = f.Bytes();
       bytes[bytes.size() - 1] = '\x1A';
       bytes[bytes.size() - 2] = '\x0D';
       return bytes;
     },
     true},
    {"cut right after the name", [] { return Published().substr(0, 69); }, true},
    {"cut inside the name", [] { return Published().substr(0, 68); }, false},
    {"cut inside the level data", [] { return Published().substr(0, 87 + 100); }, true},
    {"cut after the level data, before the checksum", [] { return Published().substr(0, 537); }, true},
    {"only the signature", [] { return std::string("**TI85**"); }, false},
    {"empty file", [] { return std::string(); }, false},
};

// Each variant through the editor as a user starts it, and the same bytes from memory as qxlevels
// and the page read them: one verdict, the same level bytes.
TEST_F(LevelFileTest, HeaderVariantsGiveTheirVerdictAndLevelBytes) {
  for (const HeaderCase& c : HeaderCases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes();
    const LevelSet untouched = RandomLevels(5);
    LevelSet fromMemory = untouched;
    EXPECT_EQ(formats::Read(formats::Format::Ti85LevelFile, bytes, fromMemory).taken, c.passes);
    EXPECT_EQ(fromMemory, c.passes ? SetOfStoreBytes(StoreBytesAtFixedOffsets(bytes)) : untouched);
    WriteFileBytes("LEVELS.85S", bytes);
    FileRun run = StartWithLevelFile("LEVELS.85S");
    if (!c.passes) {
      ExpectFatalFileMessage(run, FormatMessage);
      EXPECT_EQ(StoreBytes(), std::string(450, '\0')) << "no level is read after a failed header";
      continue;
    }
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.editorShown);
    EXPECT_EQ(Hex(StoreBytes()), Hex(StoreBytesAtFixedOffsets(bytes)));
  }
}

TEST_F(LevelFileTest, PublishedLayoutYieldsTheLevelsAsLaidOut) {
  Ti85LevelFile file = DistinctFile();
  WriteFileBytes("LEVELS.85S", file.Bytes());
  ASSERT_TRUE(StartWithLevelFile("LEVELS.85S").editorShown);
  // Converts the store back to file order and compares it with the data put in, so this check does
  // not lean on the fixed-offset helper used above.
  EXPECT_EQ(Ti85LevelFile::FileOrder(testEditor.levels.LevelStore), file.levelData);

  // The comma expression writes the file before the run starts. 69 bytes end right after the name,
  // so the header passes but every level byte lies past the end and reads as 1Ah.
  FileRun cut = (WriteFileBytes("CUT.85S", file.Bytes().substr(0, 69)), StartWithLevelFile("CUT.85S"));
  ASSERT_TRUE(cut.editorShown);
  EXPECT_EQ(StoreBytes(), std::string(450, '\x1A'));
}

TEST_F(LevelFileTest, BuilderLaysOutWhatAnIndependentLibraryWrites) {
  Ti85LevelFile file;
  // 26 characters, 14 spaces and "ZS" make the full 42-byte comment, with "ZS" at offsets 51 and
  // 52.
  file.comment = "level set for reader tests" + std::string(14, ' ') + "ZS";
  file.levelData = Ti85LevelFile::FileOrder(DefaultLevels);
  // The other tests trust the builder. Without this comparison, a layout mistake shared by builder
  // and reader would go unnoticed.
  EXPECT_EQ(Hex(file.Bytes()), Hex(ReadFileBytes(FixturePath("valid_default.85s"))));
}

TEST_F(LevelFileTest, FixturesGiveTheVerdictAndLevelsOfTheirTable) {
  std::ifstream table(FixturePath("levels.tsv"));
  std::string line;
  std::getline(table, line);  // column names
  int files = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, verdict, levels;
    // A row needs all three fields, including one whose verdict is not "pass". Shorter rows are
    // skipped and not counted.
    if (!(fields >> name >> verdict >> levels)) continue;
    SCOPED_TRACE(name);
    ++files;
    FileRun run = StartWithLevelFile(FixturePath(name));
    if (verdict == "pass") {
      EXPECT_TRUE(run.editorShown);
      EXPECT_EQ(Hex(StoreBytes()), levels);
    } else {
      ExpectFatalFileMessage(run, FormatMessage);
    }
  }
  // If the table could not be opened, the loop would run zero times and check nothing; this count
  // makes that a failure.
  EXPECT_GE(files, 2) << "levels.tsv lists both fixtures";
}

TEST_F(LevelFileTest, NamesThatAreNoPlainFileCannotBeOpened) {
  ASSERT_EQ(mkdir("folder.85s", 0755), 0);
  ASSERT_EQ(mkfifo("pipe.85s", 0644), 0);  // nobody writes to it: opening it must not wait
  // /dev/null can be opened and reads as empty, which would give the format message. The
  // missing-file message shows it was turned away before any header test.
  for (const char* name : {"missing.85s", "nowhere/levels.85s", "", "folder.85s", "pipe.85s", "/dev/null"}) {
    SCOPED_TRACE(name);
    ExpectFatalFileMessage(StartWithLevelFile(name), MissingMessage);
  }
}

TEST_F(LevelFileTest, AFileTheUserMayNotReadCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file; the end-to-end tests cover it as another user";
  WriteFileBytes("LEVELS.85S", Published());
  // Mode 0200 lets the owner write but not read, so the file exists and still counts as one that
  // cannot be opened.
  ASSERT_EQ(chmod("LEVELS.85S", 0200), 0);
  ExpectFatalFileMessage(StartWithLevelFile("LEVELS.85S"), MissingMessage);
}

TEST_F(LevelFileTest, AFailedExistenceTestLeavesNoErrorBehind) {
  TestBackend backend;
  StartFresh(backend);
  LevelFileState reader;
  ASSERT_EQ(mkdir("folder", 0755), 0);
  for (const char* name : {"missing.85s", "folder"}) {
    AssignLevelFile(reader, name);
    EXPECT_FALSE(OpenLevelFile(reader)) << name;
    EXPECT_EQ(PendingIoError(), 0) << name;
  }
}

// A read fault during the header test makes the test fail, and the format message it would show
// is suppressed by the recorded error: the run must end with the fault, not with success.
TEST_F(LevelFileTest, AReadFaultInTheHeaderEndsWithItsNumber) {
  TestBackend backend;
  backend.QueueKeys({27});
  // It passes as a regular file, but nothing is mapped at address 0, so reading from its start
  // fails instead of returning end of file.
  int status = RunProgramWith(backend, {"/proc/self/mem"});  // a plain file whose first read fails
  EXPECT_EQ(status, IoReadFault);
  EXPECT_EQ(backend.report, "qxedit: input/output error 100: read fault");
  EXPECT_FALSE(backend.showedFinalScreen);
  EXPECT_EQ(backend.framesPresented, 0);
}

TEST_F(LevelFileTest, EachLevelReadCountsFromTheFirstByte) {
  Ti85LevelFile file = DistinctFile();
  WriteFileBytes("LEVELS.85S", file.Bytes());
  std::string expected = StoreBytesAtFixedOffsets(file.Bytes());
  TestBackend backend;
  StartFresh(backend);
  LevelFileState reader;
  AssignLevelFile(reader, "LEVELS.85S");
  ASSERT_TRUE(OpenLevelFile(reader));
  ASSERT_TRUE(CheckLevelFileHeader(reader));
  // Out of order, and once after the file was closed: each read finds its bytes on its own.
  ReadLevelFromFile(reader, testEditor.levels.LevelStore, 24);
  ReadLevelFromFile(reader, testEditor.levels.LevelStore, 0);
  ReadLevelFromFile(reader, testEditor.levels.LevelStore, 24);
  CloseLevelFile(reader);
  ReadLevelFromFile(reader, testEditor.levels.LevelStore, 12);
  CloseLevelFile(reader);
  EXPECT_EQ(PendingIoError(), 0);
  for (int level : {0, 12, 24})
    EXPECT_EQ(Hex(StoreBytes().substr(18 * level, 18)), Hex(expected.substr(18 * level, 18))) << level;
}

// A link program or a sync tool that replaces the level file while the editor reads it: each
// level read goes back to the start of the file opened first, so every load is one file's
// levels, never a mix of both.
TEST_F(LevelFileTest, AFileReplacedWhileItIsReadGivesTheLevelsOfOneFile) {
  Ti85LevelFile first = DistinctFile();
  Ti85LevelFile second = DistinctFile();
  for (char& byte : second.levelData) byte = static_cast<char>(~byte);
  WriteFileBytes("first.85s", first.Bytes());
  WriteFileBytes("second.85s", second.Bytes());
  WriteFileBytes("LEVELS.85S", first.Bytes());
  const std::string firstLevels = StoreBytesAtFixedOffsets(first.Bytes());
  const std::string secondLevels = StoreBytesAtFixedOffsets(second.Bytes());
  std::atomic<bool> done = false;
  std::thread replacer([&] {
    for (int round = 0; !done; ++round) {
      const char* from = round % 2 ? "first.85s" : "second.85s";
      if (link(from, "next.85s") == 0) rename("next.85s", "LEVELS.85S");
    }
  });
  TestBackend backend;
  StartFresh(backend);
  LevelFileState reader;
  int mixed = 0;
  for (int load = 0; load < 300; ++load) {
    AssignLevelFile(reader, "LEVELS.85S");
    ASSERT_TRUE(OpenLevelFile(reader));
    ReopenLevelFile(reader);
    ASSERT_TRUE(CheckLevelFileHeader(reader));
    for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(reader, testEditor.levels.LevelStore, level);
    CloseLevelFile(reader);
    ASSERT_EQ(PendingIoError(), 0);
    std::string levels = StoreBytes();
    if (levels != firstLevels && levels != secondLevels) ++mixed;
  }
  done = true;
  replacer.join();
  EXPECT_EQ(mixed, 0) << "loads that mixed the levels of both files, of 300";
}

TEST_F(LevelFileTest, APendingErrorMakesEveryReadEndOfFileAndOutlivesAReopen) {
  WriteFileBytes("LEVELS.85S", Published());
  TestBackend backend;
  StartFresh(backend);
  LevelFileState reader;
  AssignLevelFile(reader, "LEVELS.85S");
  ASSERT_TRUE(OpenLevelFile(reader));
  RecordIoError(IoReadFault);
  EXPECT_FALSE(CheckLevelFileHeader(reader));
  ReopenLevelFile(reader);
  ReadLevelFromFile(reader, testEditor.levels.LevelStore, 3);
  EXPECT_EQ(StoreBytes().substr(18 * 3, 18), std::string(18, '\x1A'));
  EXPECT_EQ(PendingIoError(), IoReadFault);
  CloseLevelFile(reader);
  EXPECT_EQ(PendingIoError(), IoReadFault) << "the first error is the one kept";
}

TEST_F(LevelFileTest, ClosingAFileThatIsNotOpenIsAnError) {
  TestBackend backend;
  StartFresh(backend);
  LevelFileState reader;
  AssignLevelFile(reader, "missing.85s");
  CloseLevelFile(reader);
  EXPECT_EQ(PendingIoError(), IoNotOpen);
}

// The editor opens what it saved: the levels come back as they were saved, and q writes the
// same file again; also when a text editor has changed the line ends, the way the bytes are
// written or the comments.
TEST_F(LevelFileTest, TheEditorOpensItsOwnSaveAndWritesTheSameLevelsBack) {
  std::string edited = FixturePath("valid_distinct.85s");
  TestBackend first;
  first.QueueKeys("7=PPPPP5=1H1H1H1H1H1q");
  ASSERT_EQ(RunProgramWith(first, {edited.c_str()}), 2);
  const std::string saved = ReadFileBytes("QXLEVELS.ASM");
  LevelSet savedLevels{};
  ASSERT_TRUE(formats::Read(formats::Format::AsmSource, saved, savedLevels).taken);

  std::string lineFeeds = saved;
  for (size_t at; (at = lineFeeds.find("\r\n")) != std::string::npos;) lineFeeds.erase(at, 1);
  std::string otherForms = saved;
  for (size_t at; (at = otherForms.find(",$")) != std::string::npos;) otherForms.replace(at, 2, ", 0x");
  otherForms.insert(otherForms.find("Level07:"), "; the level with the long wall\r\n\r\n");
  for (const std::string& file : {saved, lineFeeds, otherForms}) {
    WriteFileBytes("QXLEVELS.ASM", file);
    TestBackend again;
    again.QueueKeys("q");
    EXPECT_EQ(RunProgramWith(again, {"QXLEVELS.ASM"}), 2);
    EXPECT_EQ(again.report, "");
    EXPECT_EQ(Hex(ReadFileBytes("QXLEVELS.ASM")), Hex(saved));
  }
  WriteFileBytes("QXLEVELS.ASM", saved);
  ASSERT_TRUE(StartWithLevelFile("QXLEVELS.ASM").editorShown);
  EXPECT_EQ(testEditor.levels.LevelStore, savedLevels);
}

// A save spoilt by hand is refused as qxlevels pack refuses it, the place on standard error;
// the screen is the format message as for any file the editor cannot read. A source that does
// not begin as the editor's save meets the header test as before, and gets no word more.
TEST_F(LevelFileTest, ASpoiltSaveIsRefusedWithThePlaceOfTheMistake) {
  TestBackend save;
  save.QueueKeys("q");
  ASSERT_EQ(RunProgramWith(save, {}), 2);
  const std::string saved = ReadFileBytes("QXLEVELS.ASM");
  const size_t firstRow = saved.find(".db     $", saved.find("Level00:"));
  struct Case {
    const char* what;
    std::string bytes;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"a row of two bytes", std::string(saved).replace(firstRow + 11, 4, ""),
       "qxedit: QXLEVELS.ASM:28:24: expected \",\" and the next byte"},
      {"cut before .end", saved.substr(0, saved.rfind("\r\n        .end")),
       "qxedit: QXLEVELS.ASM:202:1: expected .end"},
      {"the first two lines alone", saved.substr(0, saved.find("\r\n", saved.find("\r\n") + 2) + 2),
       "qxedit: QXLEVELS.ASM:3:1: expected .org 0, .db \"QX Levels\",0, Start:, ret or Level00:"},
      {"larger than a source may be", saved + std::string(300 * 1024, ';'),
       "qxedit: QXLEVELS.ASM: larger than 262144 bytes, no level source"},
      {"a source without the editor's first lines", saved.substr(saved.find("Level00:")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("QXLEVELS.ASM", c.bytes);
    FileRun run = StartWithLevelFile("QXLEVELS.ASM");
    ExpectFatalFileMessage(run, FormatMessage);
    EXPECT_EQ(run.report, c.report);
  }
}

// A file the link program saved (its comment without "ZS", or a group file) fails the header
// test as before; standard error then names the command that makes a level file of it. A file
// that import refuses too gets no word more.
TEST_F(LevelFileTest, AReceivedFileIsRefusedWithTheCommandThatImportsIt) {
  Ti85LevelFile received = DistinctFile();
  received.comment = "Single file received by a link program    ";  // 42 bytes, no "ZS"
  WriteFileBytes("RECEIVED.85S", received.Bytes());
  Ti85LevelFile other = DistinctFile();
  other.comment = received.comment;
  other.name = "NOTES";
  WriteFileBytes("OTHER.85S", other.Bytes());
  WriteFileBytes("TEXT.85S", "hello\r\n");
  std::string group = FixturePath("group_received.85g");
  struct Case {
    std::string file;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"RECEIVED.85S", "qxedit: RECEIVED.85S: 'qxlevels import RECEIVED.85S' makes a level file of it"},
      {group, "qxedit: " + group + ": 'qxlevels import " + group + "' makes a level file of it"},
      {"OTHER.85S", ""},
      {"TEXT.85S", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FileRun run = StartWithLevelFile(c.file);
    ExpectFatalFileMessage(run, FormatMessage);
    EXPECT_EQ(run.report, c.report);
  }
}

TEST_F(LevelFileTest, UpperTextChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(UpperText("qxLevels"), "QXLEVELS");
  // "`" and "{" sit directly either side of a to z, so they catch a range that is one too wide.
  // E4h must stay as it is, whatever letter a character set gives it.
  EXPECT_EQ(UpperText("a-z{}`@\xE4\x1A"), "A-Z{}`@\xE4\x1A");
}

}  // namespace
