// A backend for tests and benchmarks: scripted key codes in, the screen left for inspection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console_backend.h"

// Thrown by TestBackend::Exit to hand control back to the test that started the run.
struct ProgramExit {
  int status;
};

class TestBackend : public ConsoleBackend {
 public:
  // Queues key codes; each char of a string is one code. When the script runs out, the next read
  // is a break (as end of input is for the stream backend).
  void QueueKeys(std::string_view codes);
  void QueueKeys(std::initializer_list<int> codes);

  void PresentFrame(const ScreenGrid& screen) override;
  int ReadKey() override;
  // True while queued keys remain, unless reportsWaitingKeys is off.
  bool KeyIsWaiting() override;
  // A break that arrives at the breakAtCheck-th question (1-based; 0: never) and stays.
  bool BreakRequested() override;
  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override;
  [[noreturn]] void Exit(int status) override;

  bool reportsWaitingKeys = true;
  int framesPresented = 0;
  bool finished = false;
  bool showedFinalScreen = false;
  std::string report;
  ScreenGrid lastFrame{};  // the screen as last presented before a key read
  int breakAtCheck = 0;
  int breakChecks = 0;  // how often the console asked

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
};
