// Saved modes, the leave sequence and the signal handlers. The break handlers only set a flag;
// every other signal that ends the process restores the terminal with write and tcsetattr (both
// async-signal-safe), and removes a save's temporary file, before the process dies of it.
#include "console/terminal_state.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "io/ending_signals.h"
#include "io/write_all.h"

namespace {

struct SavedModes {
  termios modes;
  bool saved = false;
};

SavedModes savedInput;
SavedModes savedOutput;
std::array<char, 4096> leaveSequence{};  // the leave strings of any entry: each under 512 bytes
size_t leaveLength = 0;

volatile sig_atomic_t modesChanged = 0;
volatile sig_atomic_t fullScreen = 0;
volatile sig_atomic_t breakSignal = 0;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t resizeSignal = 0;

constexpr std::array<int, 4> BreakSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Save(int fd, SavedModes& saved) { saved.saved = isatty(fd) && tcgetattr(fd, &saved.modes) == 0; }

void Restore(int fd, const SavedModes& saved) {
  if (!saved.saved) return;
  while (tcsetattr(fd, TCSANOW, &saved.modes) != 0 && errno == EINTR) {
  }
}

// A signal that comes after the key wait last looked at the flags, but before it began to wait,
// would not cut that wait short: so each handler also writes a byte into a pipe the wait
// watches (the self-pipe trick; ppoll is not everywhere).
std::array<int, 2> wakePipe = {-1, -1};

void OpenWakePipe() {
  if (wakePipe[0] >= 0 || pipe(wakePipe.data()) != 0) return;
  for (int fd : wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // a full pipe has woken the wait already
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void WakeTheKeyWait() {
  if (wakePipe[1] < 0) return;
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t written = write(wakePipe[1], &byte, 1);
  errno = saved;
}

void OnBreakSignal(int) {
  breakSignal = 1;
  WakeTheKeyWait();
}

void OnStopSignal(int) {
  stopSignal = 1;
  WakeTheKeyWait();
}

void OnResizeSignal(int) {
  resizeSignal = 1;
  WakeTheKeyWait();
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void TakeChargeOfTerminal() {
  Save(STDIN_FILENO, savedInput);
  Save(STDOUT_FILENO, savedOutput);
  InstallSignalHandlers();
}

void InstallSignalHandlers() {
  OpenWakePipe();
  // No SA_RESTART: a break signal must cut a waiting poll short.
  for (int signal : BreakSignals) Install(signal, OnBreakSignal, 0);
  CatchEndingSignals(RestoreTerminal, BreakSignals);
}

void EnterRawMode() {
  if (!savedInput.saved) return;
  termios raw = savedInput.modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  modesChanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void SetLeaveSequence(std::string_view bytes) {
  leaveLength = bytes.size() < leaveSequence.size() ? bytes.size() : leaveSequence.size();
  for (size_t i = 0; i < leaveLength; ++i) leaveSequence[i] = bytes[i];
}

void MarkFullScreen() {
  modesChanged = 1;
  fullScreen = 1;
}

void RestoreTerminal() {
  if (fullScreen) {
    fullScreen = 0;
    WriteAll(STDOUT_FILENO, leaveSequence.data(), leaveLength);  // a terminal gone takes nothing more
  }
  if (modesChanged) {
    modesChanged = 0;
    Restore(STDIN_FILENO, savedInput);
    Restore(STDOUT_FILENO, savedOutput);
  }
}

bool BreakSignalArrived() { return breakSignal != 0; }

int SignalWakeDescriptor() { return wakePipe[0]; }

void TakeSignalWakes() {
  char bytes[64];
  if (wakePipe[0] >= 0)
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

void CatchStopAndResizeSignals() {
  Install(SIGTSTP, OnStopSignal, 0);
  Install(SIGWINCH, OnResizeSignal, 0);  // no SA_RESTART: the waiting poll wakes up
}

bool TakeStopRequest() {
  if (!stopSignal) return false;
  stopSignal = 0;
  return true;
}

bool TakeResizeRequest() {
  if (!resizeSignal) return false;
  resizeSignal = 0;
  return true;
}

void StopProcess() { raise(SIGSTOP); }
