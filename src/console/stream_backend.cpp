// The stream backend, used when standard input or output is not a terminal: every byte of
// standard input is one key code, and a program-driven end prints the final screen as text.
// A break comes from a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or the end of the input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/console_backend.h"
#include "io/ending_signals.h"

namespace {

class Stream final : public ConsoleBackend {
 public:
  // A break signal ends the run as in the terminal: with 255, and nothing half-saved left behind.
  Stream() { CatchBreakSignals(nullptr); }

  void PresentFrame(const ScreenGrid&) override {}

  int ReadKey() override {
    unsigned char byte;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR && !BreakSignalArrived()) continue;
      return KeyBreak;  // end of input, or a read error: ends the run like the break key
    }
  }

  bool BreakRequested() override { return BreakSignalArrived(); }

  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override {
    if (showFinalScreen) PrintScreenText(stdout, screen);
    if (!report.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  }
};

}  // namespace

ConsoleBackend& StreamBackend() {
  static Stream stream;
  return stream;
}
