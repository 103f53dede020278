// The assembler source writer, through quit-and-save in the editor as a user saves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "console/console.h"
#include "files/asm_writer.h"
#include "files_support.h"
#include "io/io_error.h"
#include "test_support.h"

namespace {

constexpr char AsmName[] = "QXLEVELS.ASM";

struct SaveRun {
  int status;
  TestBackend backend;
};

void RunWithKeys(SaveRun& run, const std::string& keys, std::initializer_list<const char*> arguments = {}) {
  run.backend.QueueKeys(keys);
  run.status = RunProgramWith(run.backend, arguments);
}

void ExpectFarewellShown(const SaveRun& run) {
  EXPECT_TRUE(run.backend.showedFinalScreen);
  EXPECT_EQ(run.backend.report, "");
  EXPECT_EQ(ScreenRowText(5), "Thanks guys! Without your work none of this would be possible!");
}

class AsmWriterTest : public InScratchDirectory {};

TEST_F(AsmWriterTest, SavesTheDefaultSetAsTheExpectedSource) {
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  ExpectFarewellShown(run);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// Level 1 gets a top row of bonus bricks (the block's last line), level 2 a bottom row of
// unbreakable ones (the block's first line), level 3 is emptied and so saved as its default,
// and level 5 of the file, which holds no normal brick but is never shown, is saved as read.
TEST_F(AsmWriterTest, SavesAnEditedSetAsTheExpectedSource) {
  std::string file = FixturePath("valid_distinct.85s");
  SaveRun run;
  RunWithKeys(run, "7=PPPPP5=1H1H1H1H1H1q", {file.c_str()});
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("edited_distinct.asm")));
}

TEST_F(AsmWriterTest, ReplacesALongerFileInFullAndKeepsItsPermissions) {
  WriteFileBytes(AsmName, std::string(20000, 'x'));
  ASSERT_EQ(chmod(AsmName, 0640), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  struct stat status;
  ASSERT_EQ(stat(AsmName, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// A link is the user's way of keeping the source elsewhere: the save goes through it.
TEST_F(AsmWriterTest, ALinkIsWrittenThroughAndStaysALink) {
  WriteFileBytes("elsewhere.asm", std::string(9000, 'x'));
  ASSERT_EQ(symlink("elsewhere.asm", AsmName), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(std::filesystem::is_symlink(AsmName));
  ExpectSameSource(ReadFileBytes("elsewhere.asm"), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "elsewhere.asm"}));
}

TEST_F(AsmWriterTest, ANewFileGetsTheModeTheUmaskAllows) {
  mode_t previous = umask(027);
  SaveRun run;
  RunWithKeys(run, "q");
  umask(previous);
  struct stat status;
  ASSERT_EQ(stat(AsmName, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(AsmWriterTest, EscapeWritesNothing) {
  SaveRun fresh;
  RunWithKeys(fresh, "7\x1B");
  EXPECT_EQ(fresh.status, 0);
  EXPECT_TRUE(DirectoryNames(directory_).empty());

  WriteFileBytes(AsmName, "old source\r\n");
  SaveRun again;
  RunWithKeys(again, "\x1B");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  ExpectFarewellShown(again);
}

TEST_F(AsmWriterTest, WithoutSaveRequestedTheScreenStaysAsItIs) {
  TestBackend backend;
  StartFresh(backend);
  WriteText("untouched");
  ScreenGrid before = ConsoleScreen();
  SaveRequested = false;
  WriteAsmSource();
  EXPECT_EQ(ConsoleScreen(), before);
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

// The run stops at the level indicator of level index 0, before any screen text: the report
// names the error, and neither the farewell nor a temporary file is left.
TEST_F(AsmWriterTest, ADirectoryInTheWayCannotBeCreated) {
  ASSERT_EQ(mkdir(AsmName, 0755), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, IoCannotCreate);
  EXPECT_EQ(run.backend.report, "qxedit: input/output error 5: cannot create file");
  EXPECT_FALSE(run.backend.showedFinalScreen);
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(ScreenRowText(row), "") << "row " << row;
  EXPECT_TRUE(std::filesystem::is_directory(AsmName));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// A link to a full disk: the name is not a plain file, so it is written in place, and the first
// line falls short.
TEST_F(AsmWriterTest, AFullDiskIsAWriteFault) {
  ASSERT_EQ(symlink("/dev/full", AsmName), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, IoWriteFault);
  EXPECT_EQ(run.backend.report, "qxedit: input/output error 101: write fault or disk full");
  EXPECT_FALSE(run.backend.showedFinalScreen);
  EXPECT_TRUE(std::filesystem::is_symlink(AsmName));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(AsmWriterTest, AFileTheUserMayNotWriteStaysUntouched) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file; the end-to-end tests cover it as another user";
  WriteFileBytes(AsmName, "old source\r\n");
  ASSERT_EQ(chmod(AsmName, 0444), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, IoCannotCreate);
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// A write that falls short is found no later than the next level indicator, which stops the
// run: the screen is the light grey of the row clears, the indicator's text suppressed. The run
// ends there without exit handlers (the test backend hands it back), so the half-written
// temporary file must be gone by then, and the old source stays as it was.
TEST_F(AsmWriterTest, AWriteThatFallsShortStopsAtTheNextLevelAndKeepsTheOldFile) {
  constexpr size_t Limit = 1000;
  SaveRun full;
  RunWithKeys(full, "q");
  std::string source = ReadFileBytes(AsmName);
  int stopLevel = 0;  // the first level whose label lies past the limit
  auto labelOffset = [&](int level) {
    return source.find("Level" + std::string(LevelNumberText(static_cast<int16_t>(level)).View()) + ":");
  };
  while (labelOffset(stopLevel) < Limit) ++stopLevel;
  ASSERT_GT(stopLevel, 1) << "the limit falls inside the level blocks";

  WriteFileBytes(AsmName, "old source\r\n");
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{Limit, Limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveRun run;
    RunWithKeys(run, "q");
    bool grey = true;
    for (const ScreenRow& row : ConsoleScreen())
      for (const ScreenCell& cell : row) grey = grey && cell == ScreenCell{' ', 0x70};
    std::string line = "status " + std::to_string(run.status) + " level " + std::to_string(CurrentLevel) +
                       (grey ? " grey" : " not grey") + " report " + run.backend.report;
    if (write(result[1], line.data(), line.size()) < 0) _exit(1);
    _exit(0);
  }
  close(result[1]);
  std::string line;
  char chunk[256];
  for (ssize_t n; (n = read(result[0], chunk, sizeof chunk)) > 0;) line.append(chunk, static_cast<size_t>(n));
  close(result[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(line, "status 101 level " + std::to_string(stopLevel) +
                      " grey report qxedit: input/output error 101: write fault or disk full");
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST(LevelNumberText, IsTwoDigitsWithALeadingZero) {
  EXPECT_EQ(LevelNumberText(0), "00");
  EXPECT_EQ(LevelNumberText(9), "09");
  EXPECT_EQ(LevelNumberText(10), "10");
  EXPECT_EQ(LevelNumberText(24), "24");
}

}  // namespace
