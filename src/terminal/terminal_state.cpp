// Saved modes, the leave sequence and the signal handlers. The break handlers only set a flag;
// every other signal that ends the process restores the terminal with write and tcsetattr (both
// async-signal-safe), and removes a save's temporary file, before the process dies of it.
#include "terminal/terminal_state.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "io/ending_signals.h"
#include "io/write_all.h"

namespace {

// Everything here is reached from signal handlers: RestoreTerminal runs in the handler of every
// signal that ends the process, and the stop and resize handlers raise their flags. A handler is
// given nothing but the signal's number, so this state is static, once for the one terminal.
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
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t resizeSignal = 0;

void Save(int fd, SavedModes& saved) { saved.saved = isatty(fd) && tcgetattr(fd, &saved.modes) == 0; }

void Restore(int fd, const SavedModes& saved) {
  if (!saved.saved) return;
  while (tcsetattr(fd, TCSANOW, &saved.modes) != 0 && errno == EINTR) {
  }
}

void OnStopSignal(int) {
  stopSignal = 1;
  WakeSignalWait();
}

void OnResizeSignal(int) {
  resizeSignal = 1;
  WakeSignalWait();
}

}  // namespace

void TakeChargeOfTerminal() {
  Save(STDIN_FILENO, savedInput);
  Save(STDOUT_FILENO, savedOutput);
  CatchBreakSignals(RestoreTerminal);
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

void CatchStopAndResizeSignals() {
  CatchWithoutRestart(SIGTSTP, OnStopSignal);
  CatchWithoutRestart(SIGWINCH, OnResizeSignal);  // the waiting poll wakes up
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
