// qxlevels as a user runs it beside the editor: the round trip through the calculator's file,
// the picture, the wrong calls and the failures, each a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "binary_support.h"
#include "files/source_reader.h"
#include "qxlevels/command_line.h"
#include "qxlevels_support.h"

namespace {

// Runs qxlevels and the editor as processes in one scratch directory and checks exit statuses,
// messages, pictures and the files left behind. Levels go from a seed into a file or source,
// through pack or show, and are then read back: a packed file by the editor or
// ExpectPackedLevelFile, a picture by ReadPicture. QXLEVELS.ASM is both what the editor saves and
// what pack and show read by default, so the order of runs and removals matters. Tests of failures
// put an old file or a known listing in place first, so that a changed, extra or missing file
// shows.
constexpr char AsmName[] = "QXLEVELS.ASM";
constexpr char LevelFileName[] = "QXLEVELS.85S";

class QxlevelsTest : public EndToEndTest {
 protected:
  // Standard input is empty in these runs. The options are a copy, so setting the binary does not
  // reach the caller's.
  BinaryRun Qxlevels(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.binary = QX_QXLEVELS_BINARY;
    return Run(arguments, "", options);
  }
  // The locale is a parameter because it decides between the ASCII picture and the one with
  // Unicode shades. With no arguments, show falls back on QXLEVELS.ASM.
  BinaryRun Show(const std::vector<std::string>& arguments, const char* locale) {
    std::vector<std::string> all = {"show"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.environment = {std::string("LC_ALL=") + locale};
    return Qxlevels(all, options);
  }
};

// printf q | qxedit A.85S; qxlevels pack; printf q | qxedit QXLEVELS.85S: the same source.
TEST_F(QxlevelsTest, TheEditorGetsBackTheSameSourceThroughThePackedFile) {
  for (unsigned seed : {21u, 22u, 23u, 24u}) {
    Ti85LevelFile start;
    start.levelData = Ti85LevelFile::FileOrder(RandomLevels(seed));
    WriteFileBytes("A.85S", start.Bytes());
    ASSERT_EQ(Run({"A.85S"}, "q").status, 2);
    std::string first = ReadFileBytes(AsmName);

    BinaryRun pack = Qxlevels({"pack"});
    EXPECT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.err + pack.out, "");
    std::filesystem::remove(AsmName);
    ASSERT_EQ(Run({LevelFileName}, "q").status, 2);
    EXPECT_EQ(ReadFileBytes(AsmName), first) << "seed " << seed;

    LevelSet levels{};
    SourceRefusal refusal;
    ASSERT_TRUE(ReadLevelSource(first, levels, refusal));
    ExpectPackedLevelFile(LevelFileName, levels);
    std::vector<std::string> names = {"A.85S", LevelFileName, AsmName};
    if (seed > 21) names.insert(names.begin() + 2, "QXLEVELS.85S~");  // the level file of the seed before
    if (seed > 21) names.push_back("QXLEVELS.ASM~");  // the source of the seed before
    EXPECT_EQ(DirectoryNames(directory_), names);
  }
}

TEST_F(QxlevelsTest, ASourceEditedByHandPacksToTheSameFile) {
  LevelSet levels = RandomLevels(31);
  WriteFileBytes(AsmName, EditorSource(levels));
  ASSERT_EQ(Qxlevels({"pack"}).status, 0);
  std::string packed = ReadFileBytes(LevelFileName);
  // Replaces whatever stands before the first label with a single comment line; what the editor
  // writes there must not affect the packed bytes. The call below also puts the option before the
  // source.
  WriteFileBytes("hand.asm", "; my levels\n" + ReadFileBytes(AsmName).substr(ReadFileBytes(AsmName).find("Level00:")));
  BinaryRun run = Qxlevels({"pack", "-o", "HAND.85S", "hand.asm"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("HAND.85S"), packed);
}

TEST_F(QxlevelsTest, ARefusedSourceSaysWhereAndLeavesTheOldFile) {
  std::string source = EditorSource(RandomLevels(3));
  // Drops the zero from one label. No line is added or removed, so the place reported is that of
  // the label itself: its line, column 1.
  source.replace(source.find("Level07:"), 8, "Level7:");
  WriteFileBytes(AsmName, source);
  WriteFileBytes(LevelFileName, "old file");
  BinaryRun run = Qxlevels({"pack"});
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.err, "QXLEVELS.ASM:76:1: expected Level07:\n");
  EXPECT_EQ(ReadFileBytes(LevelFileName), "old file");
  // Neither a backup nor a temporary file: the source has to be accepted before the old level file
  // is touched.
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{LevelFileName, AsmName}));
}

TEST_F(QxlevelsTest, AMissingOrOversizedSourceIsReported) {
  BinaryRun run = Qxlevels({"pack"});
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.err, "qxlevels: cannot read QXLEVELS.ASM: No such file or directory\n");
  std::filesystem::create_directory("dir.asm");
  run = Qxlevels({"pack", "dir.asm"});
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.err, "qxlevels: cannot read dir.asm: Is a directory\n");
  WriteFileBytes("big.asm", std::string(MaxSourceSize + 1, '\n'));
  run = Qxlevels({"pack", "big.asm"});
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.err, "qxlevels: big.asm: larger than 262144 bytes, no level source\n");
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{"big.asm", "dir.asm"}));
}

// The limit lets the temporary file start and stops it halfway.
TEST_F(QxlevelsTest, AFileSizeLimitIsAWriteFaultThatKeepsTheOldFile) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(4)));
  WriteFileBytes(LevelFileName, "old file");
  RunOptions options;
  options.fileSizeLimit = 300;
  BinaryRun run = Qxlevels({"pack"}, options);
  EXPECT_EQ(run.status, 74);
  // Only the beginning is compared; the reason after it is left open.
  EXPECT_EQ(run.err.rfind("qxlevels: cannot write QXLEVELS.85S: ", 0), 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(LevelFileName), "old file");
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{LevelFileName, AsmName}));
}

TEST_F(QxlevelsTest, ADirectoryTheUserMayNotWriteTakesNoFile) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(4)));
  GiveScratchToRunner();
  // Reading and entering stay allowed, so the source can still be opened, but no file can be
  // created. This has to come after the source is written.
  std::filesystem::permissions(directory_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  RunOptions options;
  // A privileged user is not held back by permission bits, so the run has to give up such rights
  // for the refusal to occur.
  options.unprivileged = true;
  BinaryRun run = Qxlevels({"pack"}, options);
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(run.err, "qxlevels: cannot create QXLEVELS.85S: Permission denied\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(QxlevelsTest, ShowDrawsTheSourceFiveAcrossInAsciiOutsideUtf8) {
  WriteFileBytes(AsmName, ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  BinaryRun run = Show({}, "C");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
            "      1               2               3               4               5\n"
            "|... .  . ...|  |     . .    |  | ..     ... |  |............|  |... o ... oo|\n");
  Picture picture = ReadPicture(run.out, U'|');
  ASSERT_TRUE(picture.ok) << run.out;
  EXPECT_EQ(picture.levels, DefaultLevels);
  EXPECT_EQ(picture.numberLines[4], "      21              22              23              24              25");
}

TEST_F(QxlevelsTest, ShowDrawsALevelFileWithShadesInUtf8) {
  std::string file = ReadFileBytes(FixturePath("valid_distinct.85s"));
  WriteFileBytes("D.85S", file);
  std::string store = StoreBytesAtFixedOffsets(file);
  LevelSet levels{};
  std::copy(store.begin(), store.end(), &levels[0][0][0]);

  BinaryRun run = Show({"D.85S"}, "C.UTF-8");
  EXPECT_EQ(run.status, 0) << run.err;
  Picture picture = ReadPicture(run.out, U'\u2502');
  ASSERT_TRUE(picture.ok) << run.out;
  EXPECT_EQ(picture.levels, levels);
  EXPECT_NE(run.out.find("\u2591"), std::string::npos);
  // A UTF-8 locale that is not installed is judged by its name, as the editor judges it.
  EXPECT_EQ(Show({"D.85S"}, "xx_NOWHERE.UTF-8").out, run.out);

  BinaryRun ascii = Show({"--ascii", "D.85S"}, "C.UTF-8");
  EXPECT_EQ(ascii.status, 0);
  EXPECT_EQ(ascii.out, Show({"D.85S"}, "C").out);
  picture = ReadPicture(ascii.out, U'|');
  ASSERT_TRUE(picture.ok) << ascii.out;
  EXPECT_EQ(picture.levels, levels);
}

TEST_F(QxlevelsTest, APictureThatCannotBeWrittenIsAWriteFault) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(8)));
  RunOptions options;
  // On Linux, writing to /dev/full fails with "No space left on device". Buffered output may meet
  // that only when it is flushed, so show has to check the end of its writing too.
  options.output = "/dev/full";
  BinaryRun run = Qxlevels({"show"}, options);
  EXPECT_EQ(run.status, 74);
  EXPECT_EQ(run.err, "qxlevels: cannot write the picture: No space left on device\n");
}

// qxlevels show | head: a reader that stops early had what it wanted of a picture or a diff, and
// the run ends without a word, with the status it would have had. Level data that never arrived
// (unpack -o - | head -c 10) is a failed write, for a script under set -o pipefail.
TEST_F(QxlevelsTest, AReaderThatStopsEarlyEndsAPictureQuietlyAndFailsLevelData) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(9)));
  WriteFileBytes(LevelFileName, ReadFileBytes(FixturePath("valid_distinct.85s")));
  const std::string failed = "qxlevels: cannot write standard output: Broken pipe\n";
  struct Case {
    std::vector<std::string> call;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"show"}, 0, ""},
      {{"show", "--ascii"}, 0, ""},
      {{"show", "--png", "-"}, 0, ""},
      {{"diff", AsmName, "default"}, 1, ""},
      {{"unpack", LevelFileName, "-o", "-"}, 74, failed},
      {{"unpack", "default", "-o", "-"}, 74, failed},
      {{"pack", "-o", "-"}, 74, failed},
      {{"import", LevelFileName, "-o", "-"}, 74, failed},
      {{"pick", "default:1-25", "-o", "-"}, 74, failed},
  };
  RunOptions options;
  options.outputReaderGone = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call, options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{LevelFileName, AsmName}));
}

// set -o pipefail; qxlevels unpack -o - | READER: a small output fits in the pipe, so every write
// succeeds; the data has arrived only once the reader has taken the last byte. A reader that
// goes first (head -c 10, true) fails the run; a slow one is waited for. A socket (ssh, a
// service) the same.
TEST_F(QxlevelsTest, LevelDataInAPipeIsDeliveredOnlyWhenItsReaderTookIt) {
  WriteFileBytes("mine.asm", EditorSource(RandomLevels(91)));
  ASSERT_EQ(Qxlevels({"pack", "mine.asm", "-o", LevelFileName}).status, 0);
  ASSERT_EQ(Qxlevels({"unpack", LevelFileName, "-o", "whole.asm"}).status, 0);
  ASSERT_EQ(Qxlevels({"pack", "whole.asm", "-o", "whole.85s"}).status, 0);
  const std::string failed = "qxlevels: cannot write standard output: Broken pipe\n";
  auto pipeTo = [](const std::string& reader) -> std::vector<std::string> {
    return {"bash", "-c", "set -o pipefail; \"$@\" | " + reader, "bash"};
  };
  // The run's standard output a socket whose peer takes 10 bytes and closes, or takes them all;
  // the status is the run's.
  auto socketTaking = [](const char* taking) -> std::vector<std::string> {
    return {"python3", "-c",
            "import socket, subprocess, sys\n"
            "mine, theirs = socket.socketpair()\n"
            "run = subprocess.Popen(sys.argv[2:], stdout=theirs)\n"
            "theirs.close()\n"
            "taken = mine.recv(10) if sys.argv[1] == '10' else b''.join(iter(lambda: mine.recv(65536), b''))\n"
            "open('taken', 'wb').write(taken)\n"
            "mine.close()\n"
            "sys.exit(run.wait())\n",
            taking};
  };
  struct Case {
    std::vector<std::string> call;
    std::vector<std::string> reader;
    int status;
    const char* whole;  // the file whose bytes the reader took in full; none after a failure
  };
  const std::vector<Case> cases = {
      {{"unpack", LevelFileName, "-o", "-"}, pipeTo("head -c 10 > taken"), 74, nullptr},
      {{"unpack", LevelFileName, "-o", "-"}, pipeTo("cat > taken"), 0, "whole.asm"},
      {{"unpack", LevelFileName, "-o", "-"}, pipeTo("true"), 74, nullptr},
      {{"unpack", LevelFileName, "-o", "-"}, pipeTo("{ sleep 1; cat > taken; }"), 0, "whole.asm"},
      {{"pack", "whole.asm", "-o", "-"}, pipeTo("head -c 10 > taken"), 74, nullptr},
      {{"pick", "whole.85s:1-25", "-o", "-"}, pipeTo("cat > taken"), 0, "whole.85s"},
      {{"unpack", LevelFileName, "-o", "-"}, socketTaking("10"), 74, nullptr},
      {{"unpack", LevelFileName, "-o", "-"}, socketTaking("all"), 0, "whole.asm"},
      // A picture is for a person: one who stops early had what was wanted.
      {{"show", "--png", "-", LevelFileName}, pipeTo("head -c 10 > taken"), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call) + " | " +
                 (c.reader[0] == "bash" ? c.reader[2] : "a socket's peer taking " + c.reader.back()));
    std::filesystem::remove("taken");
    RunOptions options;
    options.wrapper = c.reader;
    BinaryRun run = Qxlevels(c.call, options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.status == 0 ? "" : failed);
    if (c.whole != nullptr) {
      EXPECT_EQ(ReadFileBytes("taken"), ReadFileBytes(c.whole));
    }
  }
}

TEST_F(QxlevelsTest, ShowGivesTheEditorsMessagesAndThePlaceOfARefusal) {
  BinaryRun run = Show({"NOSUCH.85S"}, "C");
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.err, "qxlevels: cannot read NOSUCH.85S: No such file or directory\n");
  EXPECT_EQ(run.out, "");
  Ti85LevelFile notLevels;
  notLevels.name = "OTHER";
  WriteFileBytes("OTHER.85S", notLevels.Bytes());
  run = Show({"OTHER.85S"}, "C");
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.err, "qxlevels: OTHER.85S: That file doesn't seem to be in the proper format!\n");
  EXPECT_EQ(run.out, "");
  WriteFileBytes(AsmName, "Level00:\n  .db $00,$00\n");
  run = Show({}, "C");
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(run.err, "QXLEVELS.ASM:2:14: expected \",\" and the next byte\n");
  EXPECT_EQ(run.out, "");
}

// "default" is the built-in set, that word alone: a missing file whose name only begins or ends
// like it is missing, and a file named default is read as ./default.
TEST_F(QxlevelsTest, OnlyTheWordDefaultNamesTheBuiltInSet) {
  WriteFileBytes("mine.asm", EditorSource(RandomLevels(81)));
  ASSERT_EQ(Qxlevels({"unpack", "default", "-o", "builtin.asm"}).status, 0);
  const std::string builtIn = Show({"builtin.asm"}, "C").out;
  const std::string mine = Show({"mine.asm"}, "C").out;
  ASSERT_NE(builtIn, mine);
  for (bool fileNamedDefault : {false, true}) {
    if (fileNamedDefault) WriteFileBytes("default", ReadFileBytes("mine.asm"));
    struct Case {
      const char* name;
      int status;
      std::string out;
    };
    const std::vector<Case> cases = {
        {"default", 0, builtIn},          {"defaults", 66, ""}, {"defaul", 66, ""}, {"Default", 66, ""},
        {"default.85s", 66, ""},          {"xdefault", 66, ""},
        {"./default", fileNamedDefault ? 0 : 66, fileNamedDefault ? mine : ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fileNamedDefault ? " beside a file named default" : ""));
      BinaryRun run = Show({c.name}, "C");
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err,
                c.status == 0 ? "" : "qxlevels: cannot read " + std::string(c.name) + ": No such file or directory\n");
    }
  }
}

// The first line names the mistake, the second points to the help; nothing is read or written.
TEST_F(QxlevelsTest, AWrongCallNamesItsMistake) {
  struct Case {
    std::vector<std::string> call;
    std::string mistake;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, "missing command", 64},
      {{"frobnicate"}, "unknown command 'frobnicate'", 64},
      {{"-o", "x", "pack"}, "unknown command '-o'", 64},
      {{"--version", "pack"}, "--version: extra operand 'pack'", 64},
      {{"pack", "a", "b"}, "pack: extra operand 'b'", 64},
      {{"pack", "-o"}, "pack: -o needs a file name", 64},
      {{"pack", "-o", "x", "-o", "y"}, "pack: -o given twice", 64},
      {{"pack", "--ascii"}, "pack: --ascii is not an option of pack", 64},
      {{"import"}, "import: missing operand FILE", 64},
      {{"import", "--no-backup", "--bogus", "a"}, "import: unknown option '--bogus'", 64},
      {{"pick", "default:1-25"}, "pick: -o OUTPUT is required", 64},
      {{"pick", "-o", "x"}, "pick: missing operand PICK", 64},
      {{"show", "--png"}, "show: --png needs a file name", 64},
      {{"show", "--ascii", "--png", "x.png"}, "show: either --ascii or --png, not both", 64},
      {{"show", "a", "b"}, "show: extra operand 'b'", 64},
      {{"diff"}, "diff: missing operands A and B", 2},
      {{"diff", "default"}, "diff: missing operand B after 'default'", 2},
      {{"diff", "default", "default", "default"}, "diff: extra operand 'default'", 2},
      {{"diff", "--png", "x", "a", "b"}, "diff: --png is not an option of diff", 2},
      // An OUTPUT named NAME.ASM holds a source and NAME.85? a level file: a command that writes
      // one kind refuses a name that asks for the other, so pack -o QXLEVELS.ASM leaves the source
      // alone and unpack -o QXLEVELS.85S the level file.
      {{"pack", "-o", AsmName}, "pack: -o QXLEVELS.ASM names a source; pack writes a level file, to a name not "
                                "ending in .ASM", 64},
      {{"import", "x.85s", "-o", "out.Asm"}, "import: -o out.Asm names a source; import writes a level file, to a "
                                             "name not ending in .ASM", 64},
      {{"unpack", "-o", "out.85s"}, "unpack: -o out.85s names a level file; unpack writes a source, to a name not "
                                    "ending in .85 and a letter", 64},
      {{"unpack", "-o", "GROUP.85G"}, "unpack: -o GROUP.85G names a level file; unpack writes a source, to a name "
                                      "not ending in .85 and a letter", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "qxlevels: " + c.mistake + "\nTry 'qxlevels --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

// A name that asks for neither kind (not NAME.ASM, not NAME.85?) gets what the command writes:
// pick a level file, as for any name but NAME.ASM.
TEST_F(QxlevelsTest, AnOutputNamedForNeitherKindGetsTheCommandsOwn) {
  WriteFileBytes(AsmName, EditorSource(RandomLevels(61)));
  ASSERT_EQ(Qxlevels({"pack"}).status, 0);
  const std::string levelFile = ReadFileBytes(LevelFileName);
  const std::string source = Qxlevels({"unpack", "-o", "-"}).out;
  ASSERT_NE(source.find("Level00:"), std::string::npos) << source;
  struct Case {
    std::vector<std::string> call;
    const std::string& holds;
  };
  const std::vector<Case> cases = {
      {{"unpack", "-o", "levels.txt"}, source},
      {{"unpack", "-o", "levels"}, source},
      {{"unpack", "-o", "levels.85"}, source},
      {{"unpack", "-o", "levels.85st"}, source},
      {{"pack", "-o", "packed.txt"}, levelFile},
      {{"pack", "-o", "packed"}, levelFile},
      {{"pick", "QXLEVELS.ASM:1-25", "-o", "picked.txt"}, levelFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(c.call.back()), c.holds);
  }
}

// After -- every argument is a name, also one that looks like an option or like help.
TEST_F(QxlevelsTest, TwoDashesEndTheOptions) {
  Ti85LevelFile file;
  file.levelData = Ti85LevelFile::FileOrder(RandomLevels(41));
  WriteFileBytes("-h", file.Bytes());
  WriteFileBytes("plain.85s", file.Bytes());
  WriteFileBytes("-x.asm", EditorSource(RandomLevels(42)));
  WriteFileBytes("plain.asm", EditorSource(RandomLevels(42)));
  struct Case {
    std::vector<std::string> call;
    std::vector<std::string> same;  // the call on plain names
  };
  const std::vector<Case> cases = {
      {{"show", "--", "-h"}, {"show", "plain.85s"}},
      {{"show", "--", "-x.asm"}, {"show", "plain.asm"}},
      {{"show", "--ascii", "--", "-h"}, {"show", "--ascii", "plain.85s"}},
      {{"diff", "--", "-h", "-x.asm"}, {"diff", "plain.85s", "plain.asm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    BinaryRun run = Qxlevels(c.call);
    BinaryRun plain = Qxlevels(c.same);
    EXPECT_EQ(run.status, plain.status) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_NE(plain.out, "");
    std::string out = plain.out;
    if (c.call[0] == "diff") out = "A: -h\nB: -x.asm\n" + out.substr(out.find("\n\n") + 1);
    EXPECT_EQ(run.out, out);
  }
  BinaryRun packed = Qxlevels({"pack", "--", "-x.asm", "-o", "x.85s"});
  EXPECT_EQ(packed.status, 64) << "-o after -- is a name too";
  EXPECT_EQ(packed.err, "qxlevels: pack: extra operand '-o'\nTry 'qxlevels --help' for more information.\n");
  packed = Qxlevels({"pack", "-o", "x.85s", "--", "-x.asm"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  ExpectPackedLevelFile("x.85s", RandomLevels(42));
}

TEST_F(QxlevelsTest, HelpAndVersion) {
  BinaryRun help = Qxlevels({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: qxlevels pack [SOURCE] [-o OUTPUT]", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  for (const char* command : {"pack", "import", "unpack", "pick", "diff", "show"})
    EXPECT_NE(help.out.find(std::string("\n") + command + " "), std::string::npos) << command;
  EXPECT_EQ(Qxlevels({"pack", "--help"}).out, help.out);
  // Every command's synopsis and line, as its row in the table has them.
  for (const CommandEntry& command : CommandTable()) {
    std::string synopsis(CommandSynopsis(command).View());
    EXPECT_NE(help.out.find(" qxlevels " + synopsis + "\n"), std::string::npos) << command.name;
    std::string line = std::string("\n") + command.name + std::string(8 - std::strlen(command.name), ' ') + command.help;
    EXPECT_NE(help.out.find(line + "\n"), std::string::npos) << line;
  }
  BinaryRun version = Qxlevels({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qxlevels ", 0), 0u);
  EXPECT_EQ(help.err + version.err, "");
}

}  // namespace
