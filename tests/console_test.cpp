// The console's own reports on standard error: they begin with the name the console's caller
// gives it, never with one of the console's own.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "io/io_error.h"
#include "support/test_backend.h"

namespace {

struct ReportCase {
  const char* program;
  bool error;  // an input/output error; else a notice at a program-driven end
  const char* report;
};

TEST(Console, ReportsBeginWithTheCallersName) {
  const ReportCase cases[] = {
      {"qxedit", true, "qxedit: input/output error 5: cannot create X: Is a directory"},
      {"levels-page", true, "levels-page: input/output error 5: cannot create X: Is a directory"},
      {"qxedit", false, "qxedit: X is saved, but not as it was"},
      {"levels-page", false, "levels-page: X is saved, but not as it was"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.report);
    TestBackend backend;
    ClearIoError();
    std::string program = c.program;  // the console keeps a view of the caller's name
    Console console;
    StartConsoleWith(console, backend, program);
    try {
      if (c.error) {
        RecordIoError(IoCannotCreate, "cannot create X: Is a directory");
        StopOnPendingIoError(console);
      } else {
        RecordIoNotice("X is saved, but not as it was");
        EndProgram(console, 2);
      }
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(backend.report, c.report);
  }
  ClearIoError();
}

// Each run's console is its own: starting another one leaves the first one's screen, cursor,
// colours and name as they were, and each ends on its own backend.
TEST(Console, TwoConsolesKeepTheirOwnState) {
  TestBackend firstBackend, secondBackend;
  std::string firstName = "qxedit", secondName = "levels-page";
  Console first, second;
  ClearIoError();
  StartConsoleWith(first, firstBackend, firstName);
  SetTextColor(first, ColorWhite);
  WriteText(first, "first");
  StartConsoleWith(second, secondBackend, secondName);
  WriteText(second, "2nd");
  WriteText(first, '!');
  std::string firstRow, secondRow;
  for (int column = 0; column < 6; ++column) {
    firstRow += static_cast<char>(ConsoleScreen(first)[0][column].code);
    secondRow += static_cast<char>(ConsoleScreen(second)[0][column].code);
  }
  EXPECT_EQ(firstRow, "first!");
  EXPECT_EQ(secondRow, "2nd   ");
  EXPECT_EQ(Foreground(ConsoleAttribute(first)), ColorWhite);
  EXPECT_EQ(ConsoleAttribute(second), StartAttribute);
  RecordIoNotice("X is saved, but not as it was");
  try {
    EndProgram(first, 2);
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(firstBackend.report, "qxedit: X is saved, but not as it was");
  EXPECT_TRUE(firstBackend.finished);
  EXPECT_FALSE(secondBackend.finished);
  ClearIoError();
}

}  // namespace
