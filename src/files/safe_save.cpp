#include "files/safe_save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/ending_signals.h"
#include "io/io_error.h"
#include "io/write_all.h"

namespace {

constexpr int MaxLinksFollowed = 40;  // as the kernel's own limit

// A process that exits in the middle of a save takes the half-written copy with it.
constexpr int MaxActiveSaves = 4;
std::array<SafeSave*, MaxActiveSaves> activeSaves{};
bool exitHookSet = false;

void AbandonActiveSaves() {
  for (SafeSave* save : activeSaves)
    if (save != nullptr) AbandonSafeSave(*save);
}

void Track(SafeSave& save) {
  if (!exitHookSet) exitHookSet = std::atexit(AbandonActiveSaves) == 0;
  for (SafeSave*& slot : activeSaves)
    if (slot == nullptr) {
      slot = &save;
      return;
    }
}

void Untrack(SafeSave& save) {
  for (SafeSave*& slot : activeSaves)
    if (slot == &save) slot = nullptr;
}

// The calls a signal may interrupt are made again; none of them has done anything then.
template <typename Call>
int Retried(Call call) {
  int result;
  do result = call();
  while (result != 0 && errno == EINTR);
  return result;
}

// Linux has closed the descriptor even when close says EINTR: a second close could close a
// descriptor opened meanwhile.
int CloseOnce(int fd) { return close(fd) != 0 && errno != EINTR ? -1 : 0; }

[[gnu::format(printf, 3, 4)]] bool Fail(SaveFailure& failure, int number, const char* format, ...) {
  failure.number = number;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(failure.reason.data(), failure.reason.size(), format, arguments);
  va_end(arguments);
  return false;
}

bool CannotCreate(SaveFailure& failure, const SafeSave& save, int error) {
  return Fail(failure, IoCannotCreate, "cannot create %s: %s", save.name.data(), std::strerror(error));
}

bool CannotWrite(SaveFailure& failure, const SafeSave& save, int error) {
  return Fail(failure, IoWriteFault, "cannot write %s: %s", save.name.data(), std::strerror(error));
}

// A save that stands, but not in every respect: one line for the end of the run.
[[gnu::format(printf, 1, 2)]] void Notice(const char* format, ...) {
  std::array<char, 512> line;
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line.data(), line.size(), format, arguments);
  va_end(arguments);
  if (length > 0) RecordIoNotice({line.data(), std::min(static_cast<size_t>(length), line.size() - 1)});
}

bool CopyPath(SavePath& to, std::string_view text) {
  if (text.size() >= to.size()) return false;
  std::memcpy(to.data(), text.data(), text.size());
  to[text.size()] = '\0';
  return true;
}

// The directory part of `path`: "." when it has none.
void DirectoryOf(const char* path, SavePath& directory) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr)
    CopyPath(directory, ".");
  else
    CopyPath(directory, std::string_view(path, slash == path ? 1 : static_cast<size_t>(slash - path)));
}

// A link is followed only when its owner is the user or the owner of the directory that holds
// it: in a shared directory, another user's link may point anywhere the user may write.
bool MayFollowLink(const char* directory, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  struct stat holder;
  return stat(directory, &holder) == 0 && holder.st_uid == link.st_uid;
}

// The walk from the name a save was given to the file it replaces, one name at a time.
struct PathWalk {
  SavePath walked{};  // the names taken so far, none of them a link: "", "/", "dir/sub"
  SavePath rest{};    // what is still to walk
  size_t at = 0;      // in `rest`
  int links = 0;
};

// `walked` and the next name, into `to`.
bool Join(const PathWalk& walk, std::string_view name, SavePath& to) {
  std::string_view walked = walk.walked.data();
  bool slash = !walked.empty() && walked.back() != '/';
  if (walked.size() + slash + name.size() >= to.size()) return false;
  std::memmove(to.data(), walked.data(), walked.size());
  if (slash) to[walked.size()] = '/';
  std::memcpy(to.data() + walked.size() + slash, name.data(), name.size());
  to[walked.size() + slash + name.size()] = '\0';
  return true;
}

// The link's target takes the place of the link in what is still to walk.
bool FollowLink(PathWalk& walk, const char* link, size_t restOfPath, SaveFailure& failure, const SafeSave& save) {
  SavePath target;
  ssize_t length = readlink(link, target.data(), target.size());
  if (length < 0) return CannotCreate(failure, save, errno);
  std::string_view after(walk.rest.data() + restOfPath);
  if (static_cast<size_t>(length) + after.size() >= target.size()) return CannotCreate(failure, save, ENAMETOOLONG);
  std::memcpy(target.data() + length, after.data(), after.size());
  target[static_cast<size_t>(length) + after.size()] = '\0';
  walk.rest = target;
  walk.at = 0;
  return true;
}

// Walks save.name to the file a save replaces, which is then in save.target, with no link left in
// it; save.existed tells whether it is there, and its status is in `status`. Every link met on
// the way, in the directories as at the end, must pass MayFollowLink.
bool ResolveTarget(SafeSave& save, struct stat& status, SaveFailure& failure) {
  PathWalk walk;
  CopyPath(walk.rest, save.name.data());
  for (;;) {
    if (walk.at == 0 && walk.rest[0] == '/') CopyPath(walk.walked, "/");
    while (walk.rest[walk.at] == '/') ++walk.at;
    const char* name = walk.rest.data() + walk.at;
    if (*name == '\0') return CannotCreate(failure, save, walk.walked[0] == '\0' ? ENOENT : EISDIR);
    size_t length = std::strcspn(name, "/");
    size_t next = walk.at + length;
    bool last = walk.rest[next] == '\0';
    if (length == 1 && name[0] == '.' && !last) {
      walk.at = next;
      continue;
    }
    SavePath candidate;
    if (!Join(walk, {name, length}, candidate)) return CannotCreate(failure, save, ENAMETOOLONG);
    if (lstat(candidate.data(), &status) != 0) {
      if (errno != ENOENT || !last) return CannotCreate(failure, save, errno);
      save.existed = false;
      return CopyPath(save.target, candidate.data());
    }
    if (S_ISLNK(status.st_mode)) {
      if (++walk.links > MaxLinksFollowed) return CannotCreate(failure, save, ELOOP);
      if (!MayFollowLink(walk.walked[0] == '\0' ? "." : walk.walked.data(), status))
        return Fail(failure, IoCannotCreate,
                    "cannot create %s: the symbolic link %s belongs to neither you nor its directory's owner",
                    save.name.data(), candidate.data());
      if (!FollowLink(walk, candidate.data(), next, failure, save)) return false;
      continue;
    }
    if (!last && !S_ISDIR(status.st_mode)) return CannotCreate(failure, save, ENOTDIR);
    if (S_ISDIR(status.st_mode) && last) return CannotCreate(failure, save, EISDIR);
    if (last && !S_ISREG(status.st_mode))
      return Fail(failure, IoCannotCreate, "cannot create %s: not a regular file", save.name.data());
    if (last) {
      save.existed = true;
      return CopyPath(save.target, candidate.data());
    }
    walk.walked = candidate;
    walk.at = next;
  }
}

const char* TemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

// A new file from `pattern` (mkostemps: XXXXXX, then `suffix` characters), and its name among
// those a dying signal removes, with no signal let in between: one that came in the gap would
// leave the file behind.
int MakeFileRemovedOnSignal(char* pattern, int suffix) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int fd = mkostemps(pattern, suffix, O_CLOEXEC);
  int error = errno;
  if (fd >= 0) RemoveOnEndingSignal(pattern);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Owner and group of the old file where the process may set them (root always); else the
// group alone, which a member of it may set. What could not be kept, the user is told of.
void KeepOwner(const SafeSave& save) {
  bool ownerDiffers = save.oldOwner != geteuid();
  if (!save.existed || (!ownerDiffers && save.oldGroup == getegid())) return;
  if (Retried([&] { return fchown(save.fd, save.oldOwner, save.oldGroup); }) == 0) return;
  int error = errno;
  bool groupKept = Retried([&] { return fchown(save.fd, static_cast<uid_t>(-1), save.oldGroup); }) == 0;
  if (ownerDiffers)
    Notice("%s is saved, but now belongs to you, not to user %ld: %s", save.name.data(),
           static_cast<long>(save.oldOwner), std::strerror(error));
  else if (!groupKept)
    Notice("%s is saved, but now belongs to your group, not to group %ld: %s", save.name.data(),
           static_cast<long>(save.oldGroup), std::strerror(errno));
}

bool FlushTemp(SafeSave& save, SaveFailure& failure) {
  KeepOwner(save);
  mode_t mode = save.existed ? (save.oldMode & 0777) : (0666 & ~CurrentUmask());
  if (Retried([&] { return fchmod(save.fd, mode); }) != 0) return CannotCreate(failure, save, errno);
  // A file system that cannot sync says EINVAL: it has nothing to flush.
  if (Retried([&] { return fsync(save.fd); }) != 0 && errno != EINVAL) return CannotWrite(failure, save, errno);
  int fd = save.fd;
  save.fd = -1;
  if (CloseOnce(fd) != 0) return CannotWrite(failure, save, errno);
  return true;
}

// So that a power cut cannot undo a rename that was reported done. The file is in place either
// way; the user hears of a directory that would not flush.
void SyncDirectoryOf(const SafeSave& save) {
  SavePath directory;
  DirectoryOf(save.target.data(), directory);
  int fd = open(directory.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && Retried([&] { return fsync(fd); }) != 0 && errno != EINVAL) error = errno;
  if (fd >= 0) CloseOnce(fd);
  if (error != 0)
    Notice("%s is saved, but its directory %s could not be flushed to disk: %s", save.name.data(),
           directory.data(), std::strerror(error));
}

void Finish(SafeSave& save) {
  if (save.fd >= 0) CloseOnce(save.fd);
  save.fd = -1;
  save.active = false;
  ForgetOnEndingSignal(save.temp.data());
  Untrack(save);
}

}  // namespace

std::string_view SaveFailure::Reason() const { return reason.data(); }

bool BeginSafeSave(SafeSave& save, const char* path, SaveFailure& failure) {
  AbandonSafeSave(save);
  save.flushed = save.existed = false;
  if (!CopyPath(save.name, path)) {
    CopyPath(save.name, "the file");
    return CannotCreate(failure, save, ENAMETOOLONG);
  }
  struct stat old;
  if (!ResolveTarget(save, old, failure)) return false;
  if (save.existed) {
    save.oldMode = old.st_mode;
    save.oldOwner = old.st_uid;
    save.oldGroup = old.st_gid;
    // A file the user may not write is left alone: it counts as one that cannot be created.
    if (faccessat(AT_FDCWD, save.target.data(), W_OK, AT_EACCESS) != 0) return CannotCreate(failure, save, errno);
  }
  int length = std::snprintf(save.temp.data(), save.temp.size(), "%s.XXXXXX", save.target.data());
  if (length < 0 || static_cast<size_t>(length) >= save.temp.size()) return CannotCreate(failure, save, ENAMETOOLONG);
  // Where the directory takes no new file the save fails here: the old file is never written
  // over in place, where a crash, a kill or a lasting write error would leave it half new.
  int fd = MakeFileRemovedOnSignal(save.temp.data(), 0);
  if (fd < 0) return CannotCreate(failure, save, errno);
  save.fd = fd;
  save.active = true;
  Track(save);
  return true;
}

const char* SafeSaveTempPath(const SafeSave& save) { return save.temp.data(); }

int SafeSaveDescriptor(const SafeSave& save) { return save.fd; }

bool WriteSafeSave(SafeSave& save, const void* bytes, size_t count, SaveFailure& failure) {
  if (!save.active || save.flushed) return Fail(failure, IoNotOpen, "cannot write %s: not open", save.name.data());
  if (!WriteAll(save.fd, bytes, count)) {
    CannotWrite(failure, save, errno);
    AbandonSafeSave(save);
    return false;
  }
  return true;
}

bool FlushSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!save.active) return Fail(failure, IoNotOpen, "cannot write %s: not open", save.name.data());
  if (save.flushed) return true;
  if (!FlushTemp(save, failure)) {
    AbandonSafeSave(save);
    return false;
  }
  save.flushed = true;
  return true;
}

bool CommitSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!FlushSafeSave(save, failure)) return false;
  if (Retried([&] { return rename(save.temp.data(), save.target.data()); }) != 0) {
    CannotCreate(failure, save, errno);
    AbandonSafeSave(save);
    return false;
  }
  Finish(save);
  SyncDirectoryOf(save);
  return true;
}

void AbandonSafeSave(SafeSave& save) {
  if (!save.active) return;
  unlink(save.temp.data());
  Finish(save);
}

bool SaveFileSafely(const char* path, const void* bytes, size_t size, SaveFailure& failure) {
  static SafeSave save;  // kept off the stack of every caller
  return BeginSafeSave(save, path, failure) && WriteSafeSave(save, bytes, size, failure) &&
         CommitSafeSave(save, failure);
}

bool SaveRescueFile(const char* name, const void* bytes, size_t size, SavePath& path, SaveFailure& failure) {
  const char* slash = std::strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  const char* dot = std::strrchr(base, '.');
  const char* extension = dot != nullptr ? dot : base + std::strlen(base);
  const char* directory = TemporaryDirectory();
  int length = std::snprintf(path.data(), path.size(), "%s/%.*s-XXXXXX%s", directory,
                             static_cast<int>(extension - base), base, extension);
  if (length < 0 || static_cast<size_t>(length) >= path.size())
    return Fail(failure, IoCannotCreate, "cannot create a file in %s: %s", directory, std::strerror(ENAMETOOLONG));
  // Until it is whole, a rescue file that a signal cuts short goes with the process: the report
  // that would name it never comes.
  int fd = MakeFileRemovedOnSignal(path.data(), static_cast<int>(std::strlen(extension)));
  if (fd < 0) return Fail(failure, IoCannotCreate, "cannot create %s: %s", path.data(), std::strerror(errno));
  bool written = WriteAll(fd, bytes, size) &&
                 (Retried([&] { return fsync(fd); }) == 0 || errno == EINVAL);
  int error = errno;
  if (CloseOnce(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  ForgetOnEndingSignal(path.data());
  if (written) return true;
  unlink(path.data());
  return Fail(failure, IoWriteFault, "cannot write %s: %s", path.data(), std::strerror(error));
}
