// The editor in a pseudo-terminal whose other side is the VT interpreter: how the terminal loop
// paces its frames against a terminal that answers the status request, one that never does and
// one that answers late. The terminal side reads as slowly as a poor line, if asked to.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "terminal/key_decoder.h"
#include "support/vt_interpreter.h"

namespace {

long long Milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Sleep(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

VtSettings XtermSettings() {
  VtSettings settings;
  settings.backColorErase = true;  // xterm-256color erases in the background in force
  return settings;
}

class PtyTerminal {
 public:
  enum class Answers { Always, Never };

  // A terminal that answers, from its request number `lateFrom` on (0 the first), only
  // `lateBy` milliseconds after the request came, as behind a slow link.
  explicit PtyTerminal(Answers answers, int lateBy = 0, int lateFrom = 0)
      : vt(XtermSettings()), started(Milliseconds()), answers_(answers), lateBy_(lateBy), lateFrom_(lateFrom) {
    char directory[] = "/tmp/qxedit-link-XXXXXX";
    if (mkdtemp(directory) != nullptr) directory_ = directory;
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    std::string slaveName = ptsname(master_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);
    // Kept open here, so that input the editor left unread can still be counted after it ended.
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave_, &startModes_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int terminal = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(terminal, 0);
      dup2(terminal, 1);
      int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 2);
      if (chdir(directory_.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      for (const char* name : {"LC_ALL", "LC_CTYPE", "ESCDELAY", "LINES", "COLUMNS", "TMUX"}) unsetenv(name);
      execl(QX_BINARY, QX_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~PtyTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }

  void Send(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Takes the editor's output for `milliseconds`, at most `bytesPerMillisecond` of it (a slow
  // line), answering each status request once every byte before it is taken, unless this
  // terminal never answers or holds its answers back.
  void Take(int milliseconds, size_t bytesPerMillisecond = SIZE_MAX) {
    long long start = Milliseconds();
    size_t taken = 0;
    for (long long now = start; now - start < milliseconds; now = Milliseconds()) {
      AnswerRequests();
      size_t allowed = bytesPerMillisecond == SIZE_MAX ? 65536 : (now - start + 1) * bytesPerMillisecond - taken;
      char bytes[65536];
      ssize_t n = allowed > 0 ? read(master_, bytes, allowed < sizeof bytes ? allowed : sizeof bytes) : -1;
      if (n <= 0) {
        pollfd output{master_, POLLIN, 0};
        poll(&output, 1, 1);
        continue;
      }
      taken += static_cast<size_t>(n);
      written += static_cast<size_t>(n);
      vt.Feed(std::string_view(bytes, static_cast<size_t>(n)));
      AnswerRequests();
    }
  }

  // Takes the output until it has been quiet for a while.
  void Settle() {
    for (size_t before = SIZE_MAX; before != written;) {
      before = written;
      Take(300);
    }
  }

  void HoldAnswers() { holding_ = true; }
  void ReleaseAnswers() {
    holding_ = false;
    AnswerRequests();
  }

  bool Running() {
    if (ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

  // The exit status, once the editor has ended within `milliseconds`; -2 if it has not.
  int Status(int milliseconds = 3000) {
    for (long long end = Milliseconds() + milliseconds; Running() && Milliseconds() < end;) Take(20);
    return ended_ ? status_ : -2;
  }

  void Signal(int number) { kill(pid_, number); }

  // The terminal as the editor found it: its modes as at the start, the normal screen shown.
  bool Restored() {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == startModes_.c_iflag && now.c_oflag == startModes_.c_oflag &&
           now.c_lflag == startModes_.c_lflag && now.c_cflag == startModes_.c_cflag && !vt.privateModes[1049];
  }

  // Bytes sent to the editor that nobody has read: what a shell would read next.
  int UnreadInput() { return static_cast<int>(ShellInput().size()); }

  // What a shell reads next, once the editor has ended: the terminal's input left unread. A
  // read in the restored (canonical) mode would wait for a line end, so it is read raw.
  std::string ShellInput() {
    termios modes{};
    tcgetattr(slave_, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &modes);
    std::string input;
    char bytes[4096];
    for (ssize_t n; (n = read(slave_, bytes, sizeof bytes)) > 0;) input.append(bytes, static_cast<size_t>(n));
    return input;
  }

  // Goes on answering, with the editor gone, until every request has its answer (or the time is
  // up): an answer the editor did not wait for then reaches the shell.
  void AnswerAll(int milliseconds) {
    for (long long end = Milliseconds() + milliseconds; answered < vt.statusRequests && Milliseconds() < end;)
      Take(20);
  }

  std::string Row(int row) const {
    std::string text;
    for (int c = 0; c < 80; ++c) {
      char32_t glyph = vt.Cell(row - 1, c).glyph;
      text += glyph < 128 ? static_cast<char>(glyph) : '#';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::string Level() const {
    std::string row = Row(15);
    size_t at = row.rfind("Current level=");
    return at == std::string::npos ? "" : row.substr(at + 14);
  }

  size_t written = 0;
  int answered = 0;
  VtInterpreter vt;
  const long long started;  // when the editor was started

 private:
  void AnswerRequests() {
    if (answers_ == Answers::Never) return;
    long long now = Milliseconds();
    for (; seen_ < vt.statusRequests; ++seen_) answersDue_.push_back(seen_ >= lateFrom_ ? now + lateBy_ : now);
    if (holding_) return;
    for (; !answersDue_.empty() && answersDue_.front() <= now; ++answered) {
      answersDue_.pop_front();
      Send("\x1b[0n");
    }
  }

  Answers answers_;
  int lateBy_;
  int lateFrom_;
  int seen_ = 0;                     // requests seen
  std::deque<long long> answersDue_;  // when each answer not yet sent is due
  bool holding_ = false;
  std::string directory_;
  int master_ = -1;
  int slave_ = -1;
  termios startModes_{};
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Empty when both terminals show the same; else the first differing cell.
std::string ScreenDifference(const VtInterpreter& a, const VtInterpreter& b) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const VtCell& x = a.Cell(r, c);
      const VtCell& y = b.Cell(r, c);
      if (x.glyph != y.glyph || x.foreground != y.foreground || x.background != y.background || x.bold != y.bold ||
          x.reverse != y.reverse)
        return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
    }
  return "";
}

// Moves, bricks, fills and level changes, in bursts typed faster than a slow line shows them.
constexpr std::string_view Bursts[] = {
    "=\x1b[C\x1b[C s", "dff\x1b[B\x1b[B3", "==\x1b[D6-", "7\x1b[A\x1b[A\x1b[Cs d", "===\x1b[C\x1b[Cf5",
};

TEST(SlowLink, AnsweredFramesWithKeysWaitingEndOnTheScreenOfEveryFramePainted) {
  PtyTerminal paced(PtyTerminal::Answers::Always);
  PtyTerminal everyFrame(PtyTerminal::Answers::Never);
  for (PtyTerminal* terminal : {&paced, &everyFrame}) {
    terminal->Settle();
    ASSERT_EQ(terminal->Level(), "1") << terminal->Row(15);
  }
  size_t pacedStart = paced.written, everyFrameStart = everyFrame.written;
  for (int round = 0; round < 2; ++round)
    for (std::string_view burst : Bursts) {
      paced.Send(burst);
      everyFrame.Send(burst);
      paced.Take(30, 1);  // 1,000 bytes a second
      everyFrame.Take(30, 1);
    }
  paced.Settle();
  everyFrame.Settle();
  EXPECT_EQ(paced.Level(), "11");
  EXPECT_EQ(ScreenDifference(paced.vt, everyFrame.vt), "");
  EXPECT_TRUE(paced.vt.unknown.empty()) << paced.vt.unknown.front();
  // The answers let frames be skipped; without them every frame went out.
  EXPECT_LT(paced.written - pacedStart, (everyFrame.written - everyFrameStart) / 2);
  EXPECT_EQ(everyFrame.vt.statusRequests, 2);  // asked at the start and after the first frame only
  paced.Send("\x1b");
  everyFrame.Send("\x1b");
  EXPECT_EQ(paced.Status(), 0);
  EXPECT_EQ(everyFrame.Status(6000), 0);  // waits for the two answers it is owed, 5 s at most
}

// A terminal that answers only after the first window is painted every frame; its answer, and
// one that comes inside an Alt number or a cursor key's sequence, are never read as keys (Esc
// would quit).
TEST(SlowLink, ALateAnswerIsNeverReadAsKeys) {
  PtyTerminal late(PtyTerminal::Answers::Never);
  late.Settle();
  Sleep(700);
  late.Send("\x1b[0n");
  late.Send("=");
  late.Settle();
  EXPECT_TRUE(late.Running());
  EXPECT_EQ(late.Level(), "2");
  late.Send("\x1b" "1\x1b[0n\x1b" "2");
  late.Take(AltNumberPause + 200);
  late.Settle();
  EXPECT_EQ(late.Level(), "12");
  late.Send("\x1b[0n\x1b[0n");
  late.Send("-");
  late.Settle();
  EXPECT_EQ(late.Level(), "11");
  EXPECT_EQ(late.Row(6).substr(0, 9), " X=1 Y=1 ");
  late.Send("\x1b\x1b[0n[C");  // inside a cursor key's sequence
  late.Settle();
  EXPECT_EQ(late.Row(6).substr(0, 9), " X=3 Y=1 ");  // one brick of two bits on
  EXPECT_TRUE(late.Running());
  EXPECT_EQ(late.vt.statusRequests, 2);
  late.Send("\x1b");
  EXPECT_EQ(late.Status(), 0);
  EXPECT_EQ(late.UnreadInput(), 0);
}

// An answer still owed when the run ends is waited for and taken, so that the shell never reads
// it.
TEST(SlowLink, AnAnswerOwedAtTheEndIsTakenBeforeTheTerminalGoesBack) {
  PtyTerminal owed(PtyTerminal::Answers::Always);
  owed.Settle();
  owed.HoldAnswers();
  owed.Send("=");
  owed.Take(100);
  owed.Send("\x1b");
  owed.Take(300);
  EXPECT_TRUE(owed.Running());
  owed.ReleaseAnswers();
  EXPECT_EQ(owed.Status(), 0);
  EXPECT_EQ(owed.UnreadInput(), 0);
}

// A terminal whose answers come seconds late, behind a slow link: whatever the pacing when the
// run ends, the editor waits for every answer it is owed, so none reaches the shell, and keys
// typed while it waits go to the shell as typed.
struct LateCase {
  const char* name;
  int lateBy, lateFrom;  // milliseconds, from this request on
  std::string_view keys;  // typed at `keysAt` milliseconds after the start
  int keysAt;
  int quitAt;                 // Esc, milliseconds after the start
  std::string_view typedAfter;  // typed 100 ms after Esc
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class SlowLinkLate : public testing::TestWithParam<LateCase> {};

TEST_P(SlowLinkLate, NoAnswerReachesTheShell) {
  const LateCase& c = GetParam();
  PtyTerminal late(PtyTerminal::Answers::Always, c.lateBy, c.lateFrom);
  late.Take(c.keysAt - static_cast<int>(Milliseconds() - late.started));
  late.Send(c.keys);
  late.Take(c.quitAt - static_cast<int>(Milliseconds() - late.started));
  ASSERT_TRUE(late.Running());
  late.Send("\x1b");
  late.Take(100);
  late.Send(c.typedAfter);
  EXPECT_EQ(late.Status(8000), 0);
  late.AnswerAll(4000);
  EXPECT_EQ(late.answered, late.vt.statusRequests);
  EXPECT_EQ(late.ShellInput(), c.typedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    SlowLink, SlowLinkLate,
    testing::Values(
        // The first answers are due after the first window: the pacing is undecided at the end.
        LateCase{"Undecided", 1000, 0, "", 0, 200, ""},
        // Answered too late for pacing: every frame is painted, two answers still owed.
        LateCase{"EveryFrame", 3000, 0, "=", 700, 1000, ""},
        // Answered at once at first, then late: the frames are paced.
        LateCase{"Acknowledged", 2000, 2, "=", 300, 500, ""},
        // Keys for the shell typed while the editor waits, answers coming among them.
        LateCase{"KeysTypedMeanwhile", 1500, 0, "=", 700, 1000, "ls -l\r"}),
    [](const testing::TestParamInfo<LateCase>& late) { return std::string(late.param.name); });

// A terminal that never answers is asked only at the start and after the first frame: the run
// ends within a few seconds of its start, however soon it is quit.
TEST(SlowLink, ARunOnATerminalThatNeverAnswersEndsWithinSixSecondsOfItsStart) {
  PtyTerminal silent(PtyTerminal::Answers::Never);
  silent.Settle();
  silent.Send("\x1b");
  EXPECT_EQ(silent.Status(6000 - static_cast<int>(Milliseconds() - silent.started)), 0);
  EXPECT_EQ(silent.ShellInput(), "");
}

// The wait for a silent terminal's answers is no reason to hold up a signal that ends the run: a
// SIGTERM, SIGHUP or SIGINT a second after a save ends the run at once, long before the wait's end
// (5 s after the first frame), with the save's 2 and the terminal as it was.
TEST(SlowLink, ABreakSignalDuringTheLastWaitEndsTheRunAtOnce) {
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    PtyTerminal silent(PtyTerminal::Answers::Never);
    silent.Settle();
    silent.Send("q");
    silent.Take(1000);
    ASSERT_TRUE(silent.Running()) << "ended before the signal: no wait to cut short";
    silent.Signal(number);
    EXPECT_EQ(silent.Status(1500), 2);
    EXPECT_LT(Milliseconds() - silent.started, 4500);
    silent.Take(100);
    EXPECT_TRUE(silent.Restored());
    EXPECT_NE(silent.Row(1).find("Thanks for using this program."), std::string::npos) << silent.Row(1);
  }
}

}  // namespace
