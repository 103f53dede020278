// The terminal loop: the 80 x 25 screen in a real terminal, keys as a PC keyboard gives them.
//
// The terminal's description is taken once at start; full-screen mode begins at the first key
// wait. Keys are read in blocks and decoded; a resize arrives as SIGWINCH and the size is asked
// of the terminal; a stop from outside gives the terminal back until the process continues. The
// painter makes the bytes of each frame, written here in one go.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console_backend.h"
#include "io/ending_signals.h"
#include "io/locale_charset.h"
#include "terminal/key_decoder.h"
#include "terminal/painter.h"
#include "terminal/terminal_backend.h"
#include "terminal/terminal_description.h"
#include "terminal/terminal_state.h"

namespace {

// --- output ---------------------------------------------------------------------------------

// The terminal's bytes go out through a descriptor of their own, the terminal opened anew with
// O_NONBLOCK: a terminal that takes them slowly then never holds up the key loop, and standard
// output, whose open file the shell shares, keeps its blocking mode. Where the terminal cannot be
// opened by name, standard output is used and a write waits, as it always did.
class TerminalOutput {
 public:
  void Open() {
    std::array<char, 256> name;
    if (ttyname_r(STDOUT_FILENO, name.data(), name.size()) != 0) return;
    int fd = open(name.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) fd_ = fd;
  }

  // What the painter fills; written by WriteSome or Flush.
  PaintBuffer& Buffer() { return buffer_; }
  int Descriptor() const { return fd_; }
  bool Unsent() const { return sent_ < buffer_.length; }

  // The terminal went away: nothing more is written, and the next key read ends the run.
  bool Gone() const { return gone_; }
  // The normal screen may still take the final screen.
  void TryAgain() { gone_ = false; }

  // Writes what the terminal takes now; the buffer is emptied once all is out.
  void WriteSome() {
    while (Unsent() && !gone_) {
      ssize_t n = write(fd_, buffer_.bytes.data() + sent_, buffer_.length - sent_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        gone_ = true;
        break;
      }
      sent_ += static_cast<size_t>(n);
    }
    buffer_.length = 0;
    sent_ = 0;
  }

  // Waits until the terminal has taken everything: on the way out, and before a stop.
  void Flush() {
    for (WriteSome(); Unsent(); WriteSome()) {
      pollfd out{fd_, POLLOUT, 0};
      poll(&out, 1, -1);
    }
  }

  void Append(std::string_view bytes) {
    if (buffer_.bytes.size() - buffer_.length < bytes.size()) Flush();
    for (char byte : bytes) buffer_.bytes[buffer_.length++] = byte;
  }

  // Bytes still on their way to the terminal: a serial line reports them. A pseudo-terminal
  // reports none, even right after a frame was written, and is then not asked again.
  bool Queued() {
#ifdef TIOCOUTQ
    int queued = 0;
    return queueReported_ && ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0;
#else
    return false;
#endif
  }
  bool QueueReported() const { return queueReported_; }
  // Right after the first frame: a terminal that reports nothing queued then never does.
  void LookAtQueueOnce() {
    if (queueAsked_) return;
    queueAsked_ = true;
    queueReported_ = Queued();
  }

 private:
  PaintBuffer buffer_;
  size_t sent_ = 0;  // the bytes of buffer_ the terminal has taken
  int fd_ = STDOUT_FILENO;
  bool gone_ = false;
  bool queueReported_ = true;
  bool queueAsked_ = false;
};

// Standard input reads the keys of the terminal that standard output draws on: its answers to
// a status request arrive there.
bool InputIsTheOutputsTerminal() {
  struct stat input {}, out {};
  return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &out) == 0 && input.st_rdev == out.st_rdev;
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
TerminalScreen TerminalOfItsSize(const TerminalDescription& description) {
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

// How often a frame held back for a serial line's full output queue looks again.
constexpr int DrainCheckMilliseconds = 10;

// After a frame the terminal is asked for its status; it answers only once it has taken every
// byte before the question. A terminal that answers is sent a frame only when it has taken the
// last one, so over a slow link the frames of keys typed meanwhile never pile up: the latest
// frame goes out, as the difference from the one the terminal has.
constexpr std::string_view StatusRequest = "\x1b[5n";
// The first answer must come this soon after the start, else the terminal is taken for one that
// ignores the question (or answers too late to rely on), and every frame is painted.
constexpr int FirstAnswerWindow = 500;
// A terminal that answered before but now has not for this long is painted every frame again.
constexpr int AnswerPatience = 5000;

enum class Pacing { Undecided, Acknowledged, EveryFrame };

class TerminalConsole final : public ConsoleBackend {
 public:
  // Takes charge of the terminal: its modes are saved, and what undoes full-screen mode is ready
  // for a signal handler. Full-screen mode itself begins at the first key wait.
  TerminalConsole(const TerminalDescription& description, std::string_view programName)
      : description_(description), programName_(programName), decoder_(EscapeDelay(), description.utf8) {
    // Made in the output buffer, which is empty yet: a buffer of its own on the stack would be
    // 32 KiB of memory touched for nothing.
    AppendLeaveFullScreen(description_, output_.Buffer());
    SetLeaveSequence(output_.Buffer().View());
    output_.Buffer().length = 0;
    TakeChargeOfTerminal();
    output_.Open();
  }

  // The frame is painted in the key wait, once no key waits: the frame after the last key counts.
  void PresentFrame(const ScreenGrid& screen) override {
    lastFrame_ = screen;
    framePending_ = true;
    if (!fullScreen_) EnterFullScreen();
  }

  // Only a key already decoded counts: bytes that make no key (a sequence this program does not
  // know) must not leave the editor's last frame undrawn. So what has arrived is decoded now.
  bool KeyIsWaiting() override {
    while (!decoder_.HasCode()) {
      if (nextByte_ < byteCount_) {
        FeedNextByte(Now());
        continue;
      }
      if (!InputArrived()) {
        inputJustLookedAt_ = true;
        break;
      }
      if (!ReadInput() || nextByte_ >= byteCount_) break;
    }
    return decoder_.HasCode();
  }

  // A key given to the key loop answers every break signal come so far: a break ends the run.
  int ReadKey() override {
    int key = NextKey();
    breaksAnswered_ = BreakSignalCount();
    return key;
  }

  bool BreakRequested() override { return BreakSignalArrived(); }

  void Finish(const ScreenGrid& screen, bool showFinalScreen, std::string_view report) override {
    AwaitAnswers(Leaving::ForGood);
    GiveBackTypedAhead();  // still without echo: the shell shows them as it reads them
    RestoreTerminal();
    output_.TryAgain();  // the normal screen may still take the final screen
    if (showFinalScreen) {
      FinalScreenProgress progress;
      while (!PaintFinalScreen(description_, shown_, screen, progress, output_.Buffer())) output_.Flush();
      output_.Flush();
    }
    if (!report.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
    if (description_.source == DescriptionSource::BuiltIn) ReportBuiltInDescription();
  }

 private:
  int NextKey() {
    for (;;) {
      if (BreakSignalArrived() || output_.Gone()) return KeyBreak;
      if (TakeStopRequest()) Suspend();
      if (TakeResizeRequest()) Resize();
      if (decoder_.HasCode()) return decoder_.TakeCode();
      if (nextByte_ < byteCount_) {
        FeedNextByte(readTime_);  // one read, one instant
        continue;
      }
      if (!WaitForInput()) return KeyBreak;
    }
  }

  void ReportBuiltInDescription() const {
    int nameLength = static_cast<int>(programName_.size());
    const char* name = description_.name.data();
    switch (description_.builtInReason) {
      case BuiltInReason::NoTerm: std::fprintf(stderr, "%.*s: TERM is not set", nameLength, programName_.data()); break;
      case BuiltInReason::NoEntry:
        std::fprintf(stderr, "%.*s: terminfo has no entry for TERM=%s", nameLength, programName_.data(), name);
        break;
      case BuiltInReason::NoDatabase:
        std::fprintf(stderr, "%.*s: no terminfo database could be read for TERM=%s", nameLength, programName_.data(),
                     name);
        break;
    }
    std::fputs("; drew with the built-in xterm/ANSI description\n", stderr);
  }

  void EnterFullScreen() {
    fullScreen_ = true;
    MarkFullScreen();
    CatchStopAndResizeSignals();
    shown_ = TerminalOfItsSize(description_);
    EnterRawMode();
    AppendEnterFullScreen(description_, output_.Buffer());
    if (InputIsTheOutputsTerminal()) {
      firstRequestAt_ = Now();
      RequestStatus(firstRequestAt_);  // before the first frame, so that even a slow link answers soon
    } else {
      pacing_ = Pacing::EveryFrame;
    }
    output_.WriteSome();
  }

  // Appended to the output, which the caller writes.
  void RequestStatus(KeyClock now) {
    output_.Append(StatusRequest);
    ++answersOwed_;
    requestedAt_ = now;
    paintedSinceRequest_ = false;
  }

  void StatusAnswered(KeyClock now) {
    if (answersOwed_ > 0) --answersOwed_;
    if (pacing_ != Pacing::Undecided) return;
    if (now - firstRequestAt_ > FirstAnswerWindow) {
      pacing_ = Pacing::EveryFrame;
      return;
    }
    pacing_ = Pacing::Acknowledged;
    if (paintedSinceRequest_ && !leaving_) {
      RequestStatus(now);  // for the frames already out
      output_.WriteSome();
    }
  }

  void FeedNextByte(KeyClock now) {
    decoder_.FeedByte(bytes_[nextByte_++], now);
    for (int answers = decoder_.TakeStatusAnswers(); answers > 0; --answers) StatusAnswered(now);
  }

  // Whether the pending frame may go out now. The terminal must have taken the last write; one
  // that answers must have answered for the last frame; on a serial line the output queue must
  // be empty.
  bool MayPaint(KeyClock now) {
    if (output_.Unsent()) return false;
    if (pacing_ == Pacing::Undecided && now - firstRequestAt_ > FirstAnswerWindow) pacing_ = Pacing::EveryFrame;
    if (pacing_ == Pacing::Acknowledged) {
      if (answersOwed_ == 0) return true;
      if (now - requestedAt_ < AnswerPatience) return false;
      pacing_ = Pacing::EveryFrame;  // it has stopped answering
    }
    return !output_.Queued();
  }

  void Paint(KeyClock now) {
    bool whole = PaintFrame(description_, shown_, lastFrame_, output_.Buffer());
    if (whole) {
      framePending_ = false;
      paintedSinceRequest_ = true;
      // After the first frame also while undecided: a terminal that answers then has nothing
      // left to be asked once it turns out to answer.
      if (pacing_ == Pacing::Acknowledged || (pacing_ == Pacing::Undecided && !firstFrameOut_)) RequestStatus(now);
      firstFrameOut_ = true;
    }
    output_.WriteSome();  // a frame larger than the buffer goes on once the terminal has taken this much
    output_.LookAtQueueOnce();
  }

  void Resize() {
    shown_ = TerminalOfItsSize(description_);
    framePending_ = true;
  }

  // Stopped from outside (kill -TSTP; Ctrl+Z is a plain key here): the shell gets its terminal
  // back as it was, and on continuing the screen is painted afresh.
  void Suspend() {
    AwaitAnswers(Leaving::ForAWhile);
    RestoreTerminal();
    StopProcess();
    MarkFullScreen();
    EnterRawMode();
    AppendEnterFullScreen(description_, output_.Buffer());
    output_.Flush();
    Resize();
  }

  enum class Leaving { ForAWhile, ForGood };

  // Before the terminal goes back to the shell: what is owed to it is written, and every answer
  // still owed, however the terminal has been paced, is waited for and taken, so that none
  // arrives later as the shell's input (or is echoed there). A terminal that has not answered
  // for AnswerPatience since the latest request is taken never to; one that never answers at all
  // was asked last at the first frame, so the run still ends soon after its start. Keys that come
  // meanwhile stay for the key loop, or, once the run is over, for the shell. A break signal that
  // the key loop has not answered (one sent after the last key, say during the save or this very
  // wait) ends the wait at once: the user has asked for the run to end now.
  void AwaitAnswers(Leaving leaving) {
    output_.Flush();
    KeyClock until = requestedAt_ + AnswerPatience;
    if (leaving == Leaving::ForGood) answerPrefix_ = decoder_.HeldAnswerLength();  // the rest may follow
    leaving_ = true;
    while (answersOwed_ > 0 && !output_.Gone() && BreakSignalCount() == breaksAnswered_) {
      if (nextByte_ < byteCount_) {
        if (leaving == Leaving::ForGood)
          TakeTypedAheadByte(bytes_[nextByte_++]);
        else
          FeedNextByte(readTime_);
        continue;
      }
      KeyClock now = Now();
      if (now >= until) break;
      // The wake pipe, for a signal that comes after the count was looked at but before the poll.
      pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
      int count = poll(ready, 2, static_cast<int>(until - now));
      if (count < 0 && errno == EINTR) continue;
      if (count > 0 && ready[1].revents != 0) {
        TakeSignalWakes();
        continue;
      }
      if (count <= 0 || !(ready[0].revents & POLLIN) || !ReadInput()) break;
    }
    leaving_ = false;
    if (leaving == Leaving::ForGood) KeepTypedAhead(bytes_.data() + nextByte_, byteCount_ - nextByte_);
  }

  // Once the run is over the decoder is done with: the bytes are looked at as they came, the
  // answers taken out and everything else kept, as typed, for the shell.
  void TakeTypedAheadByte(uint8_t byte) {
    if (byte == StatusAnswer[answerPrefix_]) {
      if (++answerPrefix_ < static_cast<int>(StatusAnswer.size())) return;
      answerPrefix_ = 0;
      if (answersOwed_ > 0) --answersOwed_;
      return;
    }
    KeepTypedAhead(StatusAnswer.data(), answerPrefix_);
    answerPrefix_ = 0;
    if (byte == StatusAnswer[0])
      answerPrefix_ = 1;
    else
      KeepTypedAhead(&byte, 1);
  }

  void KeepTypedAhead(const uint8_t* bytes, int count) {
    for (int i = 0; i < count && typedAheadLength_ < typedAhead_.size(); ++i) typedAhead_[typedAheadLength_++] = bytes[i];
  }

  // Keys typed after the last key the run took, for the shell to read as if they came now. The
  // system may refuse (Linux without legacy TIOCSTI, for a process without the privilege): they
  // are then lost, as they always were.
  void GiveBackTypedAhead() {
    KeepTypedAhead(StatusAnswer.data(), answerPrefix_);
    answerPrefix_ = 0;
#ifdef TIOCSTI
    for (size_t i = 0; i < typedAheadLength_; ++i)
      if (ioctl(STDIN_FILENO, TIOCSTI, &typedAhead_[i]) != 0) break;
#endif
    typedAheadLength_ = 0;
  }

  bool InputArrived() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
  }

  // Paints the pending frame when it may go out and no key waits; then waits for bytes, for the
  // terminal to take more output, for the decoder's next deadline, or for a held-back frame's
  // next look. False when the input has ended.
  bool WaitForInput() {
    KeyClock now = Now();
    if (framePending_ && MayPaint(now)) {
      // Unless KeyIsWaiting has just looked: the key's handling since then took microseconds.
      if (!inputJustLookedAt_ && InputArrived()) return ReadInput();
      Paint(now);
    }
    inputJustLookedAt_ = false;
    pollfd ready[3] = {{STDIN_FILENO, POLLIN, 0},
                       {output_.Unsent() ? output_.Descriptor() : -1, POLLOUT, 0},
                       {SignalWakeDescriptor(), POLLIN, 0}};
    int count = poll(ready, 3, Timeout(now));
    if (count < 0) return errno == EINTR;  // a signal: break, stop or resize, looked at next
    if (count == 0) {
      decoder_.FeedTime(Now());
      return true;
    }
    if (ready[2].revents != 0) {  // likewise, also when it came just before the wait began
      TakeSignalWakes();
      return true;
    }
    if (ready[1].revents != 0) output_.WriteSome();  // room again, or the terminal is gone
    if (ready[0].revents & POLLIN) return ReadInput();
    return ready[0].revents == 0;  // else hangup or error with nothing left to read
  }

  // Milliseconds until the decoder's deadline or the held-back frame's next look; -1 for none.
  int Timeout(KeyClock now) const {
    KeyClock wake = decoder_.Deadline();
    if (framePending_ && !output_.Unsent()) {
      KeyClock look = now;  // a frame larger than the buffer goes on at once
      if (pacing_ == Pacing::Acknowledged && answersOwed_ > 0)
        look = requestedAt_ + AnswerPatience;
      else if (output_.QueueReported())
        look = now + DrainCheckMilliseconds;
      if (wake == NoKeyDeadline || look < wake) wake = look;
    }
    if (wake == NoKeyDeadline) return -1;
    return wake <= now ? 0 : static_cast<int>(wake - now);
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

  const TerminalDescription description_;
  std::string_view programName_;
  TerminalOutput output_;
  KeyDecoder decoder_;
  bool fullScreen_ = false;
  bool framePending_ = false;  // lastFrame_ is not yet on the terminal
  TerminalScreen shown_;
  ScreenGrid lastFrame_{};
  std::array<uint8_t, 256> bytes_{};
  int byteCount_ = 0;
  int nextByte_ = 0;
  KeyClock readTime_ = 0;

  // The terminal's answers to the status request.
  Pacing pacing_ = Pacing::Undecided;
  int answersOwed_ = 0;
  KeyClock firstRequestAt_ = 0;
  KeyClock requestedAt_ = 0;         // the latest request
  bool paintedSinceRequest_ = false;  // a frame went out after the latest request
  bool leaving_ = false;              // waiting for the last answers: no more requests
  // At the end: the bytes typed after the run's last key, the answers taken out.
  std::array<uint8_t, 1024> typedAhead_{};
  size_t typedAheadLength_ = 0;
  int answerPrefix_ = 0;  // the bytes of an answer seen so far
  bool firstFrameOut_ = false;
  bool inputJustLookedAt_ = false;    // KeyIsWaiting found no input, and nothing was read since
  int breaksAnswered_ = 0;            // BreakSignalCount when the key loop last got a key
};

}  // namespace

ConsoleBackend* TerminalBackend(std::string_view programName, TerminalRefusal& refusal) {
  TerminalDescription description = DescribeTerminal();
  if (description.source == DescriptionSource::Unusable) {
    int length = std::snprintf(refusal.text.data(), refusal.text.size(),
                               "%.*s: the terminal type TERM=%s %s; set TERM to your terminal's type (e.g. "
                               "TERM=xterm), or pipe the keys in (printf q | %.*s)",
                               static_cast<int>(programName.size()), programName.data(), description.name.data(),
                               description.refusal.data(), static_cast<int>(programName.size()), programName.data());
    refusal.length = static_cast<size_t>(length) < refusal.text.size() ? length : refusal.text.size() - 1;
    return nullptr;
  }
  description.utf8 = LocaleIsUtf8();
  // One terminal a process: the signal handlers restore the modes this backend saved, and the
  // console holds it until the process ends.
  static TerminalConsole console(description, programName);
  return &console;
}
