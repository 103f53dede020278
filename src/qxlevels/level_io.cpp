// qxlevels' inputs and outputs. Each input is read by the one level-set reader, a level file by
// the editor's own rules, so that qxlevels sees a level set exactly as the editor does. Every
// file written goes through the safe save.
#include "qxlevels/level_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#ifdef __linux__
#include <linux/sockios.h>  // SIOCOUTQ
#endif

#include "files/level_formats.h"
#include "files/level_set_reader.h"
#include "files/safe_save.h"
#include "io/io_error.h"
#include "io/write_all.h"
#include "qxlevels/commands.h"

namespace {

bool IsStandardStream(const char* name) { return std::strcmp(name, StandardStream) == 0; }

// The reader's words on standard error, and the exit status they mean.
int Reported(const LevelSetReading& reading) {
  if (reading.complaint.length > 0)
    std::fprintf(stderr, reading.complaintIsPlace ? "%.*s\n" : "qxlevels: %.*s\n",
                 static_cast<int>(reading.complaint.length), reading.complaint.chars.data());
  if (reading.remark.length > 0)
    std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(reading.remark.length), reading.remark.chars.data());
  switch (reading.verdict) {
    case ReadVerdict::Taken: return ExitDone;
    case ReadVerdict::Missing: return ExitNoInput;
    case ReadVerdict::ReadFailed: return ExitIoError;
    case ReadVerdict::Refused: break;
  }
  return ExitRefused;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The output must not be one of the files read: writing it would lose the input.
bool IsAnInput(const char* output, const OutputRules& rules) {
  struct stat target;
  if (stat(output, &target) != 0) return false;
  for (int i = 0; i < rules.inputCount; ++i) {
    const char* input = rules.inputs[i];
    struct stat status;
    if (std::strcmp(input, BuiltInLevels) == 0) continue;
    if (IsStandardStream(input) ? fstat(STDIN_FILENO, &status) == 0 : stat(input, &status) == 0) {
      if (SameFile(status, target)) {
        if (std::strcmp(input, output) == 0)
          std::fprintf(stderr, "qxlevels: %s: is the input itself; nothing written\n", output);
        else
          std::fprintf(stderr, "qxlevels: %s: is the input %s itself; nothing written\n", output, ShownName(input));
        return true;
      }
    }
  }
  return false;
}

// The bytes written to a pipe or a socket that its reader has not taken yet; 0 where that cannot
// be told. A pipe counts them from either end; a socket's count of its sent bytes lasts until
// the peer has read them.
int UnreadBytes(int fd, bool socket) {
#ifdef SIOCOUTQ
  unsigned long request = socket ? SIOCOUTQ : FIONREAD;
#else
  if (socket) return 0;
  unsigned long request = FIONREAD;
#endif
  int unread = 0;
  return ioctl(fd, request, &unread) == 0 ? unread : 0;
}

// Every write to a pipe may succeed and the data still never arrive: a small output fits in the
// pipe's buffer, and its reader (head -c 10, an ssh that drops) may go with it unread. So level
// data is delivered once its reader has taken the last byte; a reader that is only slow keeps
// the run waiting, as a full pipe would. A terminal or a file has the bytes once written. False,
// errno EPIPE, when the reader has gone with bytes unread.
bool ReaderTookEverything(int fd) {
  constexpr int LookEveryMs = 5;
  struct stat status;
  if (fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) return true;
  bool socket = S_ISSOCK(status.st_mode);
  for (;;) {
    bool unread = UnreadBytes(fd, socket) > 0;
    // A socket's peer that leaves with bytes unread throws them away, and its error is the
    // only trace of them: one more look for it once the count is 0.
    if (!unread && !socket) return true;
    pollfd end{fd, 0, 0};
    int ready = poll(&end, 1, unread ? LookEveryMs : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (ready < 0 || !unread) return true;  // nothing to wait for, or no way to tell
      continue;
    }
    // The write end reports an error once its reader is gone (a socket's: a peer that left bytes
    // unread), a socket's a hangup once its peer closed. A pipe keeps its bytes counted after its
    // reader has closed: one that took the last of them and then left had them all.
    if ((socket && (end.revents & POLLERR)) || UnreadBytes(fd, socket) > 0) {
      errno = EPIPE;
      return false;
    }
    return true;
  }
}

int WriteStandardOutput(const void* bytes, size_t size, const OutputRules& rules) {
  if (rules.forAPerson) {
    if (WriteAll(STDOUT_FILENO, bytes, size) || ReaderStoppedEarly()) return ExitDone;
  } else if (WriteAll(STDOUT_FILENO, bytes, size) && ReaderTookEverything(STDOUT_FILENO)) {
    return ExitDone;
  }
  std::fprintf(stderr, "qxlevels: cannot write standard output: %s\n", std::strerror(errno));
  return ExitIoError;
}

int SaveFailed(const SaveFailure& failure) {
  std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(failure.Reason().size()), failure.Reason().data());
  return failure.number == IoCannotCreate ? ExitCannotCreate : ExitIoError;
}

}  // namespace

const char* ShownName(const char* name) { return ShownFileName(name, Accepting::AnyLevelSet); }

int ReadLevelSetAs(formats::Format format, const char* name, LevelSet& levels) {
  return Reported(ReadNamedLevelSet({name, Accepting::OneFormat, format}, levels));
}

int ReadLevelSet(const char* name, LevelSet& levels) {
  return Reported(ReadNamedLevelSet({name, Accepting::AnyLevelSet}, levels));
}

LevelGrid UnpackLevel(const PackedLevel& level) {
  LevelModel model;
  model.LevelStore[0] = level;
  LoadLevel(model, 0);
  return model.EditGrid;
}

bool HasNormalBrick(const PackedLevel& level) { return !IsGridEmpty(UnpackLevel(level)); }

void WarnOfEmptyLevels(const LevelSet& levels) {
  for (int level = 0; level < LevelCount; ++level)
    if (!HasNormalBrick(levels[level]))
      std::fprintf(stderr,
                   "qxlevels: warning: level %d has no normal brick: the editor puts its built-in level %d in "
                   "its place when the level is left\n",
                   level + 1, level + 1);
}

int WriteOutput(const char* output, const void* bytes, size_t size, const OutputRules& rules) {
  if (IsStandardStream(output)) return WriteStandardOutput(bytes, size, rules);
  if (IsAnInput(output, rules)) return ExitCannotCreate;
  SaveFailure failure;
  // The save is the run's last act: once the file is renamed, a signal waits for the exit.
  SaveOptions options{.keepOld = rules.backup, .lastAct = true};
  return SaveFileSafely(output, bytes, size, failure, options) ? ExitDone : SaveFailed(failure);
}

int WriteLevelSet(formats::Format format, const LevelSet& levels, const char* output, const OutputRules& rules) {
  auto file = std::make_unique<formats::FileBytes>();  // large: kept out of the stack
  formats::Write(format, levels, *file);
  return WriteOutput(output, file->bytes.data(), file->size, rules);
}
