// The editor's screen where its keys run out, for the browser tests to hold the page's screen
// against. Keys come as in stream mode, one byte of standard input each, and a run that ends by
// itself prints its final screen as stream mode does; but where stream mode takes the end of
// input for the break key and prints nothing, this prints the screen as it stands and exits 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_backend.h"
#include "driver/program.h"

namespace {

class ScreenAtEnd final : public ConsoleBackend {
 public:
  // The console shows its screen right before every key read.
  void PresentFrame(const ScreenGrid& screen) override { shown_ = &screen; }

  int ReadKey() override {
    unsigned char byte;
    if (read(STDIN_FILENO, &byte, 1) == 1) return byte;
    PrintScreenText(stdout, *shown_);
    std::exit(0);
  }

  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override {
    if (showFinalScreen) PrintScreenText(stdout, screen);
    if (!report.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  }

 private:
  const ScreenGrid* shown_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  static ScreenAtEnd backend;
  static EditorState editor;
  StartConsoleWith(editor.console, backend, ProgramName);
  RunProgram(editor, argc, argv);
}
