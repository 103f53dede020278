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
    StartConsoleWith(backend, program);
    try {
      if (c.error) {
        RecordIoError(IoCannotCreate, "cannot create X: Is a directory");
        StopOnPendingIoError();
      } else {
        RecordIoNotice("X is saved, but not as it was");
        EndProgram(2);
      }
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(backend.report, c.report);
  }
  ClearIoError();
}

}  // namespace
