// The program from start to exit: farewell, colours, exit statuses, and the built binary in stream mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_backend.h"
#include "driver/program_state.h"
#include "binary_support.h"
#include "test_support.h"

namespace {

const char* const Farewell[] = {
    "Thanks for using this program.",
    nullptr,
    nullptr,
    nullptr,
    "Thanks guys! Without your work none of this would be possible!",
    "For comments, suggestions, flames, etc... E-Mail to:",
    nullptr,
};

void ExpectFarewellScreen() {
  for (int row = 1; row <= 7; ++row) {
    std::string text = ScreenRowText(row);
    EXPECT_FALSE(text.empty()) << row;
    EXPECT_LT(text.size(), 80u) << row;
    if (Farewell[row - 1]) {
      EXPECT_EQ(text.rfind(Farewell[row - 1], 0), 0u) << text;
    }
    EXPECT_EQ(Foreground(CellAt(1, row).attribute), 15);
    EXPECT_EQ(Background(CellAt(1, row).attribute), 0);
  }
  EXPECT_NE(ScreenRowText(7).find("@example.org"), std::string::npos);
  for (int row = 8; row <= 25; ++row) EXPECT_EQ(ScreenRowText(row), "") << row;
}

TEST(ProgramFlow, EscapeShowsTheFarewellAndRestoresTheStartColours) {
  TestBackend backend;
  backend.QueueKeys({27});
  EXPECT_EQ(RunProgramWith(backend), 0);
  EXPECT_TRUE(backend.showedFinalScreen);
  EXPECT_TRUE(backend.report.empty());
  ExpectFarewellScreen();
  EXPECT_EQ(ConsoleAttribute(), StartAttribute);
}

class ProgramFlowSaving : public InScratchDirectory {};

TEST_F(ProgramFlowSaving, QuitAndSaveShowsTheSameFarewellAndEndsWithTwo) {
  TestBackend backend;
  backend.QueueKeys("q");
  EXPECT_EQ(RunProgramWith(backend), 2);
  EXPECT_TRUE(SaveRequested);
  ExpectFarewellScreen();
}

TEST(ProgramFlow, BreakEndsWithoutShowingAnything) {
  TestBackend backend;
  backend.QueueKeys("MM");
  EXPECT_EQ(RunProgramWith(backend), 255);
  EXPECT_FALSE(backend.showedFinalScreen);
  EXPECT_FALSE(SaveRequested);
}

// --- the built binary ------------------------------------------------------------------------

TEST_F(EndToEndTest, EscapeAloneEndsWithZeroAndPrintsTheFarewell) {
  BinaryRun run = Run({}, "\x1b");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Thanks for using this program.", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nThanks guys! Without your work none of this would be possible!\n"
                         "For comments, suggestions, flames, etc... E-Mail to:\n"),
            std::string::npos);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 7);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

TEST_F(EndToEndTest, EndOfInputIsABreak) {
  for (const char* keys : {"", "MMPs"}) {
    BinaryRun run = Run({}, keys);
    EXPECT_EQ(run.status, 255) << keys;
    EXPECT_EQ(run.out, "") << keys;
  }
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

TEST_F(EndToEndTest, PageDownQuitsAndSavesLikeQ) {
  BinaryRun run = Run({}, std::string("\0\x51", 2));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out.rfind("Thanks for using this program.", 0), 0u) << run.out;
}

TEST_F(EndToEndTest, CommandLineConventions) {
  BinaryRun two = Run({"a", "b"}, "");
  EXPECT_EQ(two.status, 64);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err.rfind("usage: qxedit", 0), 0u) << two.err;
  EXPECT_EQ(std::count(two.err.begin(), two.err.end(), '\n'), 1);
  BinaryRun help = Run({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: qxedit", 0), 0u);
  BinaryRun version = Run({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qxedit ", 0), 0u);
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

}  // namespace
