// The stream backend, used when standard input or output is not a terminal: every byte of
// standard input is one key code, and a program-driven end prints the final screen as text.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/console_backend.h"

namespace {

class Stream final : public ConsoleBackend {
 public:
  void PresentFrame(const ScreenGrid&) override {}

  int ReadKey() override {
    unsigned char byte;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      return KeyBreak;  // end of input, or a read error: ends the run like the break key
    }
  }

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
