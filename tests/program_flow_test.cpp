// The program from start to exit: farewell, colours, exit statuses, and the built binary in stream mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_support.h"
#include "console/pc_keyboard.h"
#include "files/asm_writer.h"
#include "support/test_backend.h"
#include "test_support.h"

namespace {

// tests/expected/farewell.txt: rows 1 to 7 as the farewell shows them, from column 1, in white on
// black; the fixed sentences as they must read, the credits and the address in this program's
// wording.
std::vector<std::string> Farewell() { return ExpectedLines("farewell.txt"); }

// The ASSERT lines leave this helper at the first wrong cell but not the test that called it, so a
// wrong colour gives one failure instead of hundreds while the caller's later checks still run.
void ExpectFarewellScreen() {
  const std::vector<std::string> farewell = Farewell();
  ASSERT_EQ(farewell.size(), 7u);
  for (int row = 1; row <= 7; ++row) {
    const std::string& text = farewell[row - 1];
    EXPECT_EQ(ScreenRowText(row), text) << row;
    // Both colours are checked under the text alone, so an empty row runs no checks here; the rest
    // of the screen is covered by the two loops below.
    for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
      ASSERT_EQ(Foreground(CellAt(column, row).attribute), 15) << column << "," << row;
      ASSERT_EQ(Background(CellAt(column, row).attribute), 0) << column << "," << row;
    }
  }
  for (int row = 8; row <= 25; ++row) EXPECT_EQ(ScreenRowText(row), "") << row;
  // Column 80 lies beyond the text, so a coloured background left over from the editor screen
  // would show there.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Background(CellAt(80, row).attribute), 0) << row;
}

TEST(ProgramFlow, EscapeShowsTheFarewellAndRestoresTheStartColours) {
  TestBackend backend;
  backend.QueueKeys({EscCode});
  EXPECT_EQ(RunProgramWith(backend), 0);
  EXPECT_TRUE(backend.showedFinalScreen);
  EXPECT_TRUE(backend.report.empty());
  ExpectFarewellScreen();
  EXPECT_EQ(ConsoleAttribute(testEditor.console), StartAttribute);
}

class ProgramFlowSaving : public InScratchDirectory {};

TEST_F(ProgramFlowSaving, QuitAndSaveShowsTheSameFarewellAndEndsWithTwo) {
  TestBackend backend;
  // Quitting with q writes a source file, which is why this test has a scratch directory and the
  // Esc test above does without.
  backend.QueueKeys("q");
  EXPECT_EQ(RunProgramWith(backend), 2);
  EXPECT_EQ(testEditor.end, RunEnd::QuitAndSave);
  ExpectFarewellScreen();
}

TEST(ProgramFlow, BreakEndsWithoutShowingAnything) {
  TestBackend backend;
  // Neither key ends the run. The queue running dry does, and that counts as a break.
  backend.QueueKeys("MM");
  EXPECT_EQ(RunProgramWith(backend), 255);
  EXPECT_FALSE(backend.showedFinalScreen);
  EXPECT_EQ(testEditor.end, RunEnd::StillEditing);  // the break came in the key read
}

// --- the built binary ------------------------------------------------------------------------

TEST_F(EndToEndTest, EscapeAloneEndsWithZeroAndPrintsTheFarewell) {
  BinaryRun run = Run({}, "\x1b");
  EXPECT_EQ(run.status, 0);
  std::string farewell;
  for (const std::string& row : Farewell()) farewell += row + "\n";
  EXPECT_EQ(run.out, farewell);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

TEST_F(EndToEndTest, EndOfInputIsABreak) {
  // Input may end before the first key or after some; neither way may print a farewell or leave a
  // file.
  for (const char* keys : {"", "MMPs"}) {
    BinaryRun run = Run({}, keys);
    EXPECT_EQ(run.status, 255) << keys;
    EXPECT_EQ(run.out, "") << keys;
  }
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

TEST_F(EndToEndTest, PageDownQuitsAndSavesLikeQ) {
  // The length is given because the key's first byte is NUL: built from the bare literal, the
  // string would be empty and the run would end as a break with 255.
  BinaryRun run = Run({}, std::string("\0\x51", 2));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out.rfind("Thanks for using this program.", 0), 0u) << run.out;
}

TEST_F(EndToEndTest, CommandLineConventions) {
  BinaryRun two = Run({"a", "b"}, "");
  EXPECT_EQ(two.status, 64);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err, "qxedit: usage: qxedit [LEVELFILE.85S]\nTry 'qxedit --help' for more information.\n");
  for (const char* option : {"-h", "--help"}) {
    BinaryRun help = Run({option}, "");
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_EQ(help.err, "") << option;
    EXPECT_EQ(help.out.rfind("usage: qxedit [LEVELFILE.85S]\n", 0), 0u) << option;
    // The newline and two blanks tie each number to the start of an entry, so a 2 elsewhere in the
    // help cannot match.
    for (const char* status : {"\n  0 ", "\n  2 ", "\n  64 ", "\n  255 "})
      EXPECT_NE(help.out.find(status), std::string::npos) << option << ": no exit status" << status;
  }
  BinaryRun version = Run({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qxedit ", 0), 0u);
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

}  // namespace
