// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
#include "link/transfer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/ending_signals.h"

namespace {

// The child's reports as they arrive, cut into records.
struct ReportReader {
  std::array<uint8_t, 3 + 65535> pending{};
  size_t size = 0;
};

struct Watch {
  const LinkJob& job;
  LinkReport& report;
  LibraryEnd library;
  bool childGone = false;
};

long long NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

int ResultOf(const uint8_t* bytes) {
  return static_cast<int>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned>(bytes[3]) << 24);
}

void KeepMessage(LinkReport& report, const uint8_t* text, size_t length) {
  length = std::min(length, report.libraryMessage.size() - 1);
  std::memcpy(report.libraryMessage.data(), text, length);
  report.libraryMessage[length] = '\0';
}

void TakeRecord(Watch& watch, char kind, const uint8_t* bytes, size_t length) {
  LinkReport& report = watch.report;
  switch (kind) {
    case link_report::Attached:
      if (watch.job.instruction != nullptr) std::fprintf(stderr, "qxlink: %s\n", watch.job.instruction);
      break;
    case link_report::Failed:
      KeepMessage(report, bytes + 4, length - 4);
      report.outcome = LinkOutcome::NoCable;
      break;
    case link_report::Heard: HearCalculator(report.exchange, bytes, length); break;
    case link_report::Returned:
      watch.library = {true, ResultOf(bytes)};
      KeepMessage(report, bytes + 4, length - 4);
      break;
    default: break;
  }
}

// Reads what the child wrote; false once the pipe is at its end.
bool ReadReports(Watch& watch, int fd, ReportReader& reader) {
  ssize_t got = read(fd, reader.pending.data() + reader.size, reader.pending.size() - reader.size);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  reader.size += static_cast<size_t>(got);
  size_t at = 0;
  while (reader.size - at >= 3) {
    size_t length = reader.pending[at + 1] | reader.pending[at + 2] << 8;
    if (reader.size - at < 3 + length) break;
    char kind = static_cast<char>(reader.pending[at]);
    if ((kind == link_report::Failed || kind == link_report::Returned) && length < 4) return false;
    TakeRecord(watch, kind, reader.pending.data() + at + 3, length);
    at += 3 + length;
  }
  std::memmove(reader.pending.data(), reader.pending.data() + at, reader.size - at);
  reader.size -= at;
  return true;
}

// A library call that failed before the calculator said a word, other than by waiting for it in
// vain: the cable's fault, in the library's words.
bool CableFailed(const Watch& watch) {
  int result = watch.library.result;
  return watch.library.returned && result != 0 && result != LibraryReadTimeout && result != LibraryWriteTimeout &&
         !watch.report.exchange.heardAnything;
}

LinkOutcome Judge(const Watch& watch, bool over) {
  if (watch.report.outcome == LinkOutcome::NoCable || CableFailed(watch)) return LinkOutcome::NoCable;
  bool ended = over || watch.childGone || watch.library.returned;
  return watch.job.direction == LinkDirection::Send ? JudgeSend(watch.report.exchange, watch.library, ended)
                                                    : JudgeReceive(watch.report.exchange, watch.library, ended);
}

[[noreturn]] void BecomeLibraryChild(const LinkJob& job, int reportFd, pid_t parent) {
  // Dies with the parent, whatever ends it (also before this line); takes the terminal's signals
  // by their default.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  for (int signal : BreakSignals) std::signal(signal, SIG_DFL);
  RunLinkLibrary(job, reportFd);
}

// Ends the child (gone already, or still in the library) and gives its wait status.
int EndChild(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

void RunTransfer(const LinkJob& job, LinkReport& report) {
  report = {};
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::snprintf(report.libraryMessage.data(), report.libraryMessage.size(), "no pipe: %s", std::strerror(errno));
    report.outcome = LinkOutcome::NoCable;
    return;
  }
  std::fflush(stderr);
  pid_t parent = getpid();
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    BecomeLibraryChild(job, pipeEnds[1], parent);
  }
  close(pipeEnds[1]);
  if (child < 0) {
    std::snprintf(report.libraryMessage.data(), report.libraryMessage.size(), "no process: %s", std::strerror(errno));
    report.outcome = LinkOutcome::NoCable;
    close(pipeEnds[0]);
    return;
  }
  Watch watch{job, report, {}, false};
  auto reader = std::make_unique<ReportReader>();
  long long deadline = NowMilliseconds() + job.timeoutSeconds * 1000LL;
  LinkOutcome outcome = LinkOutcome::Pending;
  while (outcome == LinkOutcome::Pending) {
    if (BreakSignalArrived()) {
      outcome = LinkOutcome::Interrupted;
      break;
    }
    long long left = deadline - NowMilliseconds();
    if (left <= 0) {
      outcome = Judge(watch, true);
      break;
    }
    pollfd waits[2] = {{pipeEnds[0], POLLIN, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
    int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min(left, 1000LL)));
    if (ready < 0 && errno != EINTR) break;
    if (waits[1].revents != 0) TakeSignalWakes();
    if (ready > 0 && waits[0].revents != 0 && !ReadReports(watch, pipeEnds[0], *reader)) watch.childGone = true;
    outcome = Judge(watch, false);
  }
  int status = EndChild(child);
  close(pipeEnds[0]);
  report.outcome = outcome == LinkOutcome::Pending ? Judge(watch, true) : outcome;
  // A child that died in the library before the calculator said a word is no silent calculator.
  if (watch.childGone && !watch.library.returned && report.outcome == LinkOutcome::NoAnswer) {
    report.outcome = LinkOutcome::NoCable;
    if (WIFSIGNALED(status))
      std::snprintf(report.libraryMessage.data(), report.libraryMessage.size(),
                    "the link library's process died of signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else
      std::snprintf(report.libraryMessage.data(), report.libraryMessage.size(),
                    "the link library's process ended before its call did");
  }
}
