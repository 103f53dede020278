// The handler does only what is async-signal-safe: unlink, write and tcsetattr (in `restore`),
// sigaction, sigprocmask and raise; the break handler sets its flag and writes to the wake pipe.
#include "io/ending_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace {

// A slot is set and cleared whole, so that a handler sees either a name or none.
std::array<std::atomic<const char*>, 8> filesToRemove{};
static_assert(std::atomic<const char*>::is_always_lock_free);

void (*restoreOnSignal)() = nullptr;

// Counted by a handler, read by the key loop: a static because a signal handler has nothing else
// to reach.
volatile sig_atomic_t breakSignals = 0;

std::array<int, 2> wakePipe = {-1, -1};

void OpenWakePipe() {
  if (wakePipe[0] >= 0 || pipe(wakePipe.data()) != 0) return;
  for (int fd : wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // a full pipe has woken the wait already
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void OnBreakSignal(int) {
  breakSignals = breakSignals + 1;
  WakeSignalWait();
}

// Stop, continue, child, urgent data and resize: their default is not to end the process.
bool KeepsProcessByDefault(int signal) {
  switch (signal) {
    case SIGCHLD: case SIGCONT: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU: case SIGURG:
    case SIGWINCH: return true;
    default: return false;
  }
}

void OnEndingSignal(int signal) {
  int savedErrno = errno;
  if (restoreOnSignal != nullptr) restoreOnSignal();
  for (std::atomic<const char*>& slot : filesToRemove)
    if (const char* path = slot.load(); path != nullptr) unlink(path);
  errno = savedErrno;
  // Uncaught from now on: raised again, and let through, the signal ends the process as it
  // would have without this handler.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Whether the signal's default action ends the process (SIGKILL aside, which none may catch).
bool EndsProcessByDefault(int signal) {
  if (signal <= 0 || signal > SIGRTMAX || signal == SIGKILL || KeepsProcessByDefault(signal)) return false;
  return signal < 32 || signal >= SIGRTMIN;  // 32 up to SIGRTMIN are the C library's own
}

}  // namespace

void RemoveOnEndingSignal(const char* path) {
  for (std::atomic<const char*>& slot : filesToRemove) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

void ForgetOnEndingSignal(const char* path) {
  for (std::atomic<const char*>& slot : filesToRemove) {
    const char* expected = path;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void CatchEndingSignals(void (*restore)(), std::span<const int> except) {
  restoreOnSignal = restore;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  // Nothing else is let in while the handler cleans up: a second signal must not cut it short.
  sigfillset(&action.sa_mask);
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (!EndsProcessByDefault(signal)) continue;
    bool excepted = false;
    for (int other : except) excepted = excepted || other == signal;
    struct sigaction now {};
    if (excepted || sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void CatchBreakSignals(void (*restore)()) {
  OpenWakePipe();
  for (int signal : BreakSignals) CatchWithoutRestart(signal, OnBreakSignal);
  CatchEndingSignals(restore, BreakSignals);
}

bool BreakSignalArrived() { return breakSignals != 0; }

int BreakSignalCount() { return breakSignals; }

int SignalWakeDescriptor() { return wakePipe[0]; }

void TakeSignalWakes() {
  char bytes[64];
  if (wakePipe[0] >= 0)
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

void WakeSignalWait() {
  if (wakePipe[1] < 0) return;
  int savedErrno = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t written = write(wakePipe[1], &byte, 1);
  errno = savedErrno;
}

void CatchWithoutRestart(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}
