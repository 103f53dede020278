// The built program in stream mode, as a script or a user at a shell runs it: level file in, keys
// on standard input, QXLEVELS.ASM and the exit status out. Faults that need a process of their
// own (a file size limit, an unprivileged user when the tests run as root) are tried here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "binary_support.h"
#include "console/console.h"
#include "io/io_error.h"

namespace {

constexpr char AsmName[] = "QXLEVELS.ASM";

// The edit of the edited expected source: see asm_writer_test.cpp.
constexpr char EditKeys[] = "7=PPPPP5=1H1H1H1H1H1q";

TEST_F(EndToEndTest, ALevelFileTurnsIntoSourceFromAScript) {
  BinaryRun run = Run({FixturePath("valid_distinct.85s")}, EditKeys);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Thanks for using this program."), std::string::npos) << run.out;
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("edited_distinct.asm")));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(EndToEndTest, AMissingLevelFileIsReportedOnTheFinalScreen) {
  BinaryRun run = Run({"NOSUCH.85S"}, "q");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "That file doesn't seem to exist!\n");
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

// The limit lets the first lines through and stops a later one halfway.
TEST_F(EndToEndTest, AFileSizeLimitIsAWriteFaultThatKeepsTheOldFile) {
  WriteFileBytes(AsmName, "old source\r\n");
  RunOptions options;
  options.fileSizeLimit = 1000;
  BinaryRun run = Run({}, "q", options);
  EXPECT_EQ(run.status, IoWriteFault);
  ExpectNothingKept(run.err, "qxedit: input/output error 101: cannot write QXLEVELS.ASM: File too large",
                    "File too large");
  EXPECT_EQ(run.out, "") << "the farewell is not shown";
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(EndToEndTest, AReadOnlySourceStaysUntouched) {
  WriteFileBytes(AsmName, "old source\r\n");
  ASSERT_EQ(chmod(AsmName, 0444), 0);
  GiveScratchToRunner();
  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.err, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: Permission denied");
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// Where no new file may be made, a source the user may write is still not written over in place.
TEST_F(EndToEndTest, AReadOnlyDirectoryRefusesASaveOverAWritableSource) {
  std::string old(9000, 'x');
  WriteFileBytes(AsmName, old);
  GiveScratchToRunner();
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.err, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: Permission denied");
  EXPECT_EQ(ReadFileBytes(AsmName), old);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(EndToEndTest, AReadOnlyDirectoryWithoutASourceCannotTakeOne) {
  GiveScratchToRunner();
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.err, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: Permission denied");
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

TEST_F(EndToEndTest, ALevelFileTheUserMayNotReadCannotBeOpened) {
  WriteFileBytes("LEVELS.85S", ReadFileBytes(FixturePath("valid_default.85s")));
  ASSERT_EQ(chmod("LEVELS.85S", 0200), 0);
  GiveScratchToRunner();
  BinaryRun run = Run({"LEVELS.85S"}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "That file doesn't seem to exist!\n");
}

}  // namespace
