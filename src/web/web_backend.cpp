// The page's backend. The key loop waits in ReadKey as it does in a terminal: Asyncify suspends
// the program there until the page has a key, so the editor's code stays as it is. The page's
// own script (page.html) owns the DOM; this side hands it frames, takes keys and says how the
// run ended.
#include "web/web_backend.h"

#include <emscripten.h>

#include "web/web_screen.h"

namespace {

// clang-format off
EM_JS(void, PaintPage, (const char* html, int length), {
  Module.qxPaint(UTF8ToString(html, length));
});

EM_JS(int, PageKeyIsWaiting, (), { return Module.qxKeyIsWaiting() ? 1 : 0; });

// The next key code, or -1 (KeyBreak) for the break key; waits while the page has none.
EM_ASYNC_JS(int, NextPageKey, (), { return await Module.qxNextKey(); });

EM_JS(void, EndPageRun, (int status, bool finalScreenShown, const char* report, int length), {
  Module.qxRunEnded(status, finalScreenShown, UTF8ToString(report, length));
});

// Suspends the program for good: nothing resumes it, and the page drops the instance.
EM_ASYNC_JS(void, WaitForGood, (), { await new Promise(() => {}); });
// clang-format on

ScreenHtml html;  // large: kept out of the stack

class Web final : public ConsoleBackend {
 public:
  void PresentFrame(const ScreenGrid& screen) override { Paint(screen); }

  int ReadKey() override { return NextPageKey(); }

  bool KeyIsWaiting() override { return PageKeyIsWaiting() != 0; }

  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override {
    if (showFinalScreen) Paint(screen);
    finalScreenShown_ = showFinalScreen;
    report_ = report;
  }

  [[noreturn]] void Exit(int status) override {
    EndPageRun(status, finalScreenShown_, report_.data(), static_cast<int>(report_.size()));
    // The run stays suspended where it ended, and the page starts the next one in a fresh
    // instance. Dropping the stack instead (emscripten_exit_with_live_runtime) throws "unwind"
    // out of the resumed key read, which Firefox reports as an uncaught exception.
    WaitForGood();
    __builtin_unreachable();
  }

 private:
  static void Paint(const ScreenGrid& screen) {
    FormatScreenHtml(screen, html);
    PaintPage(html.bytes.data(), static_cast<int>(html.length));
  }

  bool finalScreenShown_ = false;
  std::string_view report_;
};

}  // namespace

ConsoleBackend& WebBackend() {
  static Web web;
  return web;
}
