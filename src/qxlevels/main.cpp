// qxlevels: the level set between the calculator's files and the editor's source, both ways,
// and a look at it.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "io/ending_signals.h"
#include "io/io_error.h"
#include "qxlevels/command_line.h"

int main(int argc, char** argv) {
  // A file size limit must make the write fail and be reported, not kill the program halfway;
  // a reader of the output that has gone is told apart from a failed write where it is written.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Any other signal that ends the program takes a half-written file along.
  CatchEndingSignals(nullptr, {});
  int status = RunQxlevels(argc, argv);
  // A file saved, though not in every respect (its directory not flushed, its owner not kept).
  if (std::string_view notice = PendingIoNotice(); !notice.empty())
    std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(notice.size()), notice.data());
  return status;
}
