// The program from start to exit: farewell, colours, exit statuses, and the built binary in stream mode.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/test_backend.h"
#include "driver/program_state.h"
#include "files_support.h"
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

struct ShellRun {
  int status;
  std::string out;
};

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qxedit-flow-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs a shell command line in the test's own directory; `qxedit` there is the built binary.
  ShellRun Shell(const std::string& command) {
    std::string line = "cd '" + dir.string() + "' && qxedit() { '" QX_BINARY "' \"$@\"; }; " + command;
    ShellRun run{-1, ""};
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::filesystem::path dir;
};

TEST_F(Binary, EscapeAloneEndsWithZeroAndPrintsTheFarewell) {
  ShellRun run = Shell("printf '\\033' | qxedit");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Thanks for using this program.", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nThanks guys! Without your work none of this would be possible!\n"
                         "For comments, suggestions, flames, etc... E-Mail to:\n"),
            std::string::npos);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 7);
  EXPECT_FALSE(std::filesystem::exists(dir / "QXLEVELS.ASM"));
}

TEST_F(Binary, EndOfInputIsABreak) {
  ShellRun empty = Shell("qxedit </dev/null");
  EXPECT_EQ(empty.status, 255);
  EXPECT_EQ(empty.out, "");
  ShellRun moves = Shell("printf 'MMPs' | qxedit");
  EXPECT_EQ(moves.status, 255);
  EXPECT_EQ(moves.out, "");
}

TEST_F(Binary, PageDownQuitsAndSavesLikeQ) {
  ShellRun run = Shell("printf '\\000\\121' | qxedit");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out.rfind("Thanks for using this program.", 0), 0u) << run.out;
}

TEST_F(Binary, CommandLineConventions) {
  ShellRun two = Shell("qxedit a b </dev/null 2>&1");
  EXPECT_EQ(two.status, 64);
  EXPECT_EQ(two.out.rfind("usage: qxedit", 0), 0u) << two.out;
  EXPECT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 1);
  ShellRun twoOut = Shell("qxedit a b </dev/null 2>/dev/null");
  EXPECT_EQ(twoOut.out, "");
  ShellRun help = Shell("qxedit --help </dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: qxedit", 0), 0u);
  ShellRun version = Shell("qxedit --version </dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qxedit ", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
