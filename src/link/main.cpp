// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
#include <csignal>
#include <cstdio>
#include <string_view>

#include "io/ending_signals.h"
#include "io/io_error.h"
#include "link/command_line.h"

int main(int argc, char** argv) {
  // A file size limit makes the save fail and be reported, not kill the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C ends a transfer where the program looks for it, with the cable's child ended and
  // nothing half-written; any other ending signal takes a half-written file along.
  CatchBreakSignals(nullptr);
  int status = RunQxlink(argc, argv);
  if (std::string_view notice = PendingIoNotice(); !notice.empty())
    std::fprintf(stderr, "qxlink: %.*s\n", static_cast<int>(notice.size()), notice.data());
  return status;
}
