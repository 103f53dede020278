// The terminal loop: the 80 x 25 screen in a real terminal, keys as a PC keyboard gives them.
//
// The terminal's description is taken once at start; full-screen mode begins at the first key
// wait. Keys are read in blocks and decoded; a resize arrives as SIGWINCH and the size is asked
// of the terminal; a stop from outside gives the terminal back until the process continues. The
// painter makes the bytes of each frame, written here in one go.
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console_backend.h"
#include "console/key_decoder.h"
#include "console/locale_charset.h"
#include "console/painter.h"
#include "console/terminal_description.h"
#include "console/terminal_state.h"

namespace {

TerminalDescription description;

// --- output ---------------------------------------------------------------------------------

PaintBuffer output;
bool terminalGone = false;

void Flush() {
  size_t done = 0;
  while (done < output.length && !terminalGone) {
    ssize_t n = write(STDOUT_FILENO, output.bytes.data() + done, output.length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      terminalGone = true;  // a vanished terminal: the next key read ends the run
      break;
    }
    done += static_cast<size_t>(n);
  }
  output.length = 0;
}

// Bytes still on their way to the terminal: a slow line has not yet taken the last frame.
// (Pseudo-terminals hand everything on at once and report none.)
bool OutputQueued() {
#ifdef TIOCOUTQ
  int queued = 0;
  return ioctl(STDOUT_FILENO, TIOCOUTQ, &queued) == 0 && queued > 0;
#else
  return false;
#endif
}

// --- size and settings from the environment -------------------------------------------------

int EnvironmentNumber(const char* name, int fallback, int highest) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  long number = std::strtol(value, &end, 10);
  if (*end != '\0' || number < 0 || number > highest) return fallback;
  return static_cast<int>(number);
}

// The user's ESCDELAY (milliseconds), as ncurses programs honour it; else our short default.
int EscapeDelay() { return EnvironmentNumber("ESCDELAY", DefaultEscapeDelay, 60000); }

// The size the terminal reports; LINES and COLUMNS (then terminfo's) only where it reports none.
TerminalScreen TerminalOfItsSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return UnknownTerminalScreen(size.ws_row, size.ws_col);
  int rows = EnvironmentNumber("LINES", description.entryRows > 0 ? description.entryRows : 24, 9999);
  int columns = EnvironmentNumber("COLUMNS", description.entryColumns > 0 ? description.entryColumns : 80, 9999);
  return UnknownTerminalScreen(rows, columns);
}

// --- the backend ----------------------------------------------------------------------------

KeyClock Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<KeyClock>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How often a frame held back for a full output queue looks again.
constexpr int DrainCheckMilliseconds = 10;

class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole() : decoder_(EscapeDelay(), description.utf8) {}

  void PresentFrame(const ScreenGrid& screen) override {
    lastFrame_ = screen;
    framePending_ = true;
    if (!fullScreen_) EnterFullScreen();
    if (decoder_.Busy() || InputWaiting()) return;  // typeahead: the frame after the last key counts
    PaintWhenDrained();
  }

  // Only a key already decoded counts: bytes that make no key (a sequence this program does not
  // know) must not leave the editor's last frame undrawn. So what has arrived is decoded now.
  bool KeyIsWaiting() override {
    while (!decoder_.HasCode()) {
      if (nextByte_ < byteCount_) {
        decoder_.FeedByte(bytes_[nextByte_++], Now());
        continue;
      }
      pollfd input{STDIN_FILENO, POLLIN, 0};
      bool arrived = poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
      if (!arrived || !ReadInput() || nextByte_ >= byteCount_) break;
    }
    return decoder_.HasCode();
  }

  int ReadKey() override {
    for (;;) {
      if (BreakSignalArrived() || terminalGone) return KeyBreak;
      if (TakeStopRequest()) Suspend();
      if (TakeResizeRequest()) Resize();
      if (decoder_.HasCode()) return decoder_.TakeCode();
      if (nextByte_ < byteCount_) {
        decoder_.FeedByte(bytes_[nextByte_++], readTime_);  // one read, one instant
        continue;
      }
      if (framePending_ && !InputWaiting()) PaintWhenDrained();
      if (!WaitForInput()) return KeyBreak;
    }
  }

  bool BreakRequested() override { return BreakSignalArrived(); }

  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override {
    Flush();
    RestoreTerminal();
    terminalGone = false;  // the normal screen may still take the final screen
    if (showFinalScreen) {
      FinalScreenProgress progress;
      while (!PaintFinalScreen(description, shown_, screen, progress, output)) Flush();
      Flush();
    }
    if (!report.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
    if (description.source == DescriptionSource::BuiltIn) {
      const char* name = description.name.data();
      switch (description.builtInReason) {
        case BuiltInReason::NoTerm: std::fputs("qxedit: TERM is not set", stderr); break;
        case BuiltInReason::NoEntry: std::fprintf(stderr, "qxedit: terminfo has no entry for TERM=%s", name); break;
        case BuiltInReason::NoDatabase:
          std::fprintf(stderr, "qxedit: no terminfo database could be read for TERM=%s", name);
          break;
      }
      std::fputs("; drew with the built-in xterm/ANSI description\n", stderr);
    }
  }

 private:
  void EnterFullScreen() {
    fullScreen_ = true;
    MarkFullScreen();
    CatchStopAndResizeSignals();
    shown_ = TerminalOfItsSize();
    TakeTheScreen();
  }

  void TakeTheScreen() {
    EnterRawMode();
    AppendEnterFullScreen(description, output);
    Flush();
  }

  void Paint() {
    while (!PaintFrame(description, shown_, lastFrame_, output)) Flush();
    Flush();
    framePending_ = false;
  }

  // On a slow line a frame waits until the terminal has taken the last one; the key wait comes
  // back for it.
  void PaintWhenDrained() {
    if (!OutputQueued()) Paint();
  }

  void Resize() {
    shown_ = TerminalOfItsSize();
    framePending_ = true;
  }

  // Stopped from outside (kill -TSTP; Ctrl+Z is a plain key here): the shell gets its terminal
  // back as it was, and on continuing the screen is painted afresh.
  void Suspend() {
    Flush();
    RestoreTerminal();
    StopProcess();
    MarkFullScreen();
    TakeTheScreen();
    Resize();
  }

  bool InputWaiting() {
    if (decoder_.HasCode() || nextByte_ < byteCount_) return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
  }

  // Waits for bytes, for the decoder's next deadline, or for a held-back frame's next look at
  // the output queue. False when the input has ended.
  bool WaitForInput() {
    KeyClock deadline = decoder_.Deadline();
    int timeout = -1;
    if (deadline != NoKeyDeadline) {
      KeyClock left = deadline - Now();
      timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    if (framePending_ && (timeout < 0 || timeout > DrainCheckMilliseconds)) timeout = DrainCheckMilliseconds;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, timeout);
    if (ready < 0) return errno == EINTR;  // a signal: break, stop or resize, looked at next
    if (ready == 0) {
      decoder_.FeedTime(Now());
      return true;
    }
    if (!(input.revents & POLLIN)) return false;  // hangup or error with nothing left to read
    return ReadInput();
  }

  // Reads what has arrived into the byte buffer, which must be used up. False when the input
  // has ended.
  bool ReadInput() {
    ssize_t n = read(STDIN_FILENO, bytes_.data(), bytes_.size());
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;  // end of input
    byteCount_ = static_cast<int>(n);
    nextByte_ = 0;
    readTime_ = Now();
    return true;
  }

  KeyDecoder decoder_;
  bool fullScreen_ = false;
  bool framePending_ = false;  // lastFrame_ is not yet on the terminal
  TerminalScreen shown_;
  ScreenGrid lastFrame_{};
  std::array<uint8_t, 256> bytes_{};
  int byteCount_ = 0;
  int nextByte_ = 0;
  KeyClock readTime_ = 0;
};

}  // namespace

ConsoleBackend* TerminalBackend(std::string_view& refusal) {
  static TerminalConsole* backend = nullptr;
  if (backend != nullptr) return backend;
  description = DescribeTerminal();
  if (description.source == DescriptionSource::Unusable) {
    static std::array<char, 384> line;
    int length = std::snprintf(line.data(), line.size(),
                               "qxedit: the terminal type TERM=%s %s; set TERM to your terminal's type (e.g. "
                               "TERM=xterm), or pipe the keys in (printf q | qxedit)",
                               description.name.data(), description.refusal.data());
    refusal = std::string_view(line.data(), static_cast<size_t>(length) < line.size() ? length : line.size() - 1);
    return nullptr;
  }
  description.utf8 = LocaleIsUtf8();
  // What undoes full-screen mode, ready for a signal handler. Made in the output buffer, which
  // is empty yet: a buffer of its own on the stack would be 32 KiB of memory touched for nothing.
  AppendLeaveFullScreen(description, output);
  SetLeaveSequence(output.View());
  output.length = 0;
  TakeChargeOfTerminal();
  static TerminalConsole console;
  backend = &console;
  return backend;
}
