/*
 * Plays back a queue of key codes through a read position that only moves forward, and records
 * what the console presents, asks and reports in public members.
 */
#include "support/test_backend.h"

void TestBackend::QueueKeys(std::string_view codes) {
  // Through unsigned char, codes above 127 stay positive where char is signed.
  for (char c : codes) keys_.push_back(static_cast<unsigned char>(c));
}

void TestBackend::QueueKeys(std::initializer_list<int> codes) {
  keys_.insert(keys_.end(), codes.begin(), codes.end());
}

void TestBackend::PresentFrame(const ScreenGrid& screen) {
  ++framesPresented;
  lastFrame = screen;
}

int TestBackend::ReadKey() { return next_ < keys_.size() ? keys_[next_++] : KeyBreak; }

bool TestBackend::KeyIsWaiting() { return reportsWaitingKeys && next_ < keys_.size(); }

bool TestBackend::BreakRequested() {
  ++breakChecks;
  return breakAtCheck > 0 && breakChecks >= breakAtCheck;
}

void TestBackend::Finish(const ScreenGrid&, bool showFinalScreen, std::string_view text) {
  finished = true;
  showedFinalScreen = showFinalScreen;
  report = text;
}

// Throwing leaves without returning, as [[noreturn]] demands.
void TestBackend::Exit(int status) { throw ProgramExit{status}; }
