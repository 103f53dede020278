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
#include <memory>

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
auto Retried(Call call) {
  decltype(call()) result;
  do result = call();
  while (result == -1 && errno == EINTR);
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

bool CannotKeep(SaveFailure& failure, const SafeSave& save, const SavePath& backup, int error) {
  return Fail(failure, IoCannotCreate, "cannot keep the old %s as %s: %s", save.name.data(), backup.data(),
              std::strerror(error));
}

// A line into a fixed buffer, cut short where it does not fit.
template <size_t Size>
[[gnu::format(printf, 2, 3)]] void FormatLine(std::array<char, Size>& line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line.data(), line.size(), format, arguments);
  va_end(arguments);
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
  return Retried([&] { return stat(directory, &holder); }) == 0 && holder.st_uid == link.st_uid;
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
  ssize_t length = Retried([&] { return readlink(link, target.data(), target.size()); });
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
    if (Retried([&] { return lstat(candidate.data(), &status); }) != 0) {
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
  int fd = Retried([&] { return mkostemps(pattern, suffix, O_CLOEXEC); });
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
// group alone, which a member of it may set. What could not be kept, the user is told of, but
// only once the file is saved: a save that fails after this must not say "saved".
void KeepOwner(SafeSave& save) {
  bool ownerDiffers = save.oldOwner != geteuid();
  if (!save.existed || (!ownerDiffers && save.oldGroup == getegid())) return;
  if (Retried([&] { return fchown(save.fd, save.oldOwner, save.oldGroup); }) == 0) return;
  int error = errno;
  bool groupKept = Retried([&] { return fchown(save.fd, static_cast<uid_t>(-1), save.oldGroup); }) == 0;
  std::array<char, 384>& notice = save.ownerNotice;
  if (ownerDiffers)
    FormatLine(notice, "%s is saved, but now belongs to you, not to user %ld: %s", save.name.data(),
               static_cast<long>(save.oldOwner), std::strerror(error));
  else if (!groupKept)
    FormatLine(notice, "%s is saved, but now belongs to your group, not to group %ld: %s", save.name.data(),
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
  int fd = Retried([&] { return open(directory.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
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
  ForgetOnEndingSignal(save.held.data());
  save.held[0] = '\0';
  Untrack(save);
}

using LeftFile = std::array<char, 512>;

// Removes a file the save made; one that stays is named in `left`, after any named before it,
// for the user to remove.
void RemoveMadeFile(const char* path, LeftFile& left) {
  if (*path == '\0' || Retried([&] { return unlink(path); }) == 0 || errno == ENOENT) return;
  size_t used = std::strlen(left.data());
  std::snprintf(left.data() + used, left.size() - used,
                used == 0 ? "the temporary file %s could not be removed: %s" : "; nor %s: %s", path,
                std::strerror(errno));
}

// Ends a save that will not be committed; what could not be removed is in `left`.
void Abandon(SafeSave& save, LeftFile& left) {
  left[0] = '\0';
  if (!save.active) return;
  RemoveMadeFile(save.temp.data(), left);
  RemoveMadeFile(save.held.data(), left);
  Finish(save);
}

// A failed save: the reason, and any file left behind, which the user would otherwise not know.
bool AbandonFailed(SafeSave& save, SaveFailure& failure) {
  LeftFile left;
  Abandon(save, left);
  if (left[0] != '\0') {
    size_t used = std::strlen(failure.reason.data());
    std::snprintf(failure.reason.data() + used, failure.reason.size() - used, "; %s", left.data());
  }
  return false;
}

// Reads up to `count` bytes, fewer only at the end of the file.
ssize_t ReadUpTo(int fd, char* into, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = Retried([&] { return read(fd, into + got, count - got); });
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether the old file holds the new bytes already, so that keeping it would only push an older
// NAME~ out. An old file that cannot be read counts as different.
bool HoldsTheNewBytes(const SafeSave& save) {
  int old = Retried([&] { return open(save.target.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
  int now = Retried([&] { return open(save.temp.data(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
  struct stat oldStatus, newStatus;
  bool same = old >= 0 && now >= 0 && fstat(old, &oldStatus) == 0 && fstat(now, &newStatus) == 0 &&
              S_ISREG(oldStatus.st_mode) && oldStatus.st_size == newStatus.st_size;
  std::array<char, 4096> a, b;
  while (same) {
    ssize_t got = ReadUpTo(old, a.data(), a.size());
    same = got >= 0 && ReadUpTo(now, b.data(), b.size()) == got && std::memcmp(a.data(), b.data(), static_cast<size_t>(got)) == 0;
    if (got <= 0) break;
  }
  if (old >= 0) CloseOnce(old);
  if (now >= 0) CloseOnce(now);
  return same;
}

// What the rename over NAME~ would refuse, found before the new file goes in place: a
// directory, or another user's file in a sticky directory that is not the user's.
int BackupRefusal(const SafeSave& save, const SavePath& backup) {
  struct stat status;
  if (Retried([&] { return lstat(backup.data(), &status); }) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  SavePath directory;
  DirectoryOf(save.target.data(), directory);
  struct stat holder;
  if (Retried([&] { return stat(directory.data(), &holder); }) != 0) return errno;
  uid_t user = geteuid();
  bool sticky = (holder.st_mode & S_ISVTX) != 0;
  if (sticky && user != 0 && status.st_uid != user && holder.st_uid != user) return EPERM;
  return 0;
}

// Copies the old file to `fd`, where the file system has no hard links. False with errno set by
// the call that failed.
bool CopyOldFile(const SafeSave& save, int fd) {
  int old = Retried([&] { return open(save.target.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
  if (old < 0) return false;
  std::array<char, 4096> block;
  ssize_t got;
  bool copied = true;
  while (copied && (got = ReadUpTo(old, block.data(), block.size())) != 0)
    copied = got > 0 && WriteAll(fd, block.data(), static_cast<size_t>(got));
  int error = errno;
  CloseOnce(old);
  if (!copied) {
    errno = error;
    return false;
  }
  return Retried([&] { return fchmod(fd, save.oldMode & 0777); }) == 0 &&
         (Retried([&] { return fsync(fd); }) == 0 || errno == EINVAL);
}

bool CannotLink(int error) { return error == EPERM || error == EMLINK || error == EXDEV || error == EOPNOTSUPP || error == ENOSYS; }

// Gives the old file a second name beside NAME~, which a dying signal removes until the rename:
// a hard link, or where the file system has none, a copy. A name that another process took
// meanwhile is left to it, and a new one tried.
bool HoldOldFile(SafeSave& save, const SavePath& backup, SaveFailure& failure) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int length = std::snprintf(save.held.data(), save.held.size(), "%s.XXXXXX", backup.data());
    if (length < 0 || static_cast<size_t>(length) >= save.held.size()) {
      save.held[0] = '\0';
      return CannotKeep(failure, save, backup, ENAMETOOLONG);
    }
    int fd = MakeFileRemovedOnSignal(save.held.data(), 0);
    if (fd < 0) {
      save.held[0] = '\0';
      return CannotKeep(failure, save, backup, errno);
    }
    CloseOnce(fd);
    // The name is free now, but for the empty file just made; the link takes its place. Should
    // the file not go, it is still this save's, and the abandon names it.
    if (Retried([&] { return unlink(save.held.data()); }) != 0) return CannotKeep(failure, save, backup, errno);
    if (Retried([&] { return link(save.target.data(), save.held.data()); }) == 0) return true;
    int error = errno;
    if (CannotLink(error)) {
      int copy = Retried([&] {
        return open(save.held.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      });
      if (copy >= 0) {
        bool copied = CopyOldFile(save, copy);
        error = errno;
        if (CloseOnce(copy) != 0 && copied) {
          copied = false;
          error = errno;
        }
        return copied || CannotKeep(failure, save, backup, error);
      }
      error = errno;
    }
    ForgetOnEndingSignal(save.held.data());
    save.held[0] = '\0';
    if (error != EEXIST) return CannotKeep(failure, save, backup, error);
  }
  return CannotKeep(failure, save, backup, EEXIST);
}

bool IsSameFile(const SavePath& a, const SavePath& b) {
  struct stat first, second;
  return Retried([&] { return lstat(a.data(), &first); }) == 0 && Retried([&] { return lstat(b.data(), &second); }) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Asked to keep the old file: the name NAME~ checked, and the old file held under a second name.
bool PrepareBackup(SafeSave& save, SavePath& backup, SaveFailure& failure) {
  int length = std::snprintf(backup.data(), backup.size(), "%s~", save.target.data());
  if (length < 0 || static_cast<size_t>(length) >= backup.size()) {
    CopyPath(backup, "NAME~");
    return CannotKeep(failure, save, backup, ENAMETOOLONG);
  }
  if (int refusal = BackupRefusal(save, backup); refusal != 0) return CannotKeep(failure, save, backup, refusal);
  // A NAME~ that is a hard link of NAME holds the old bytes already, and keeps them once the new
  // file takes NAME. A second name would stay behind: a rename onto a name of the same file does
  // nothing.
  if (IsSameFile(save.target, backup)) return true;
  return HoldOldFile(save, backup, failure);
}

sigset_t HoldAllSignals() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  return before;
}

void LetSignalsIn(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

// The new file is in place: the old one takes NAME~, over any earlier one.
void MoveHeldToBackup(SafeSave& save, const SavePath& backup) {
  if (save.held[0] == '\0') return;
  ForgetOnEndingSignal(save.held.data());
  if (Retried([&] { return rename(save.held.data(), backup.data()); }) != 0)
    Notice("%s is saved, but the old file could not be kept as %s: %s; it is in %s", save.name.data(), backup.data(),
           std::strerror(errno), save.held.data());
  save.held[0] = '\0';
}

}  // namespace

std::string_view SaveFailure::Reason() const { return reason.data(); }

bool BeginSafeSave(SafeSave& save, const char* path, SaveFailure& failure, SaveOptions options) {
  AbandonSafeSave(save);
  save.flushed = save.existed = false;
  save.options = options;
  save.held[0] = '\0';
  save.ownerNotice[0] = '\0';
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
    if (Retried([&] { return faccessat(AT_FDCWD, save.target.data(), W_OK, AT_EACCESS); }) != 0)
      return CannotCreate(failure, save, errno);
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

bool WriteSafeSave(SafeSave& save, const void* bytes, size_t count, SaveFailure& failure) {
  if (!save.active || save.flushed) return Fail(failure, IoNotOpen, "cannot write %s: not open", save.name.data());
  if (!WriteAll(save.fd, bytes, count)) {
    CannotWrite(failure, save, errno);
    return AbandonFailed(save, failure);
  }
  return true;
}

bool FlushSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!save.active) return Fail(failure, IoNotOpen, "cannot write %s: not open", save.name.data());
  if (save.flushed) return true;
  if (!FlushTemp(save, failure)) return AbandonFailed(save, failure);
  save.flushed = true;
  return true;
}

bool CommitSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!FlushSafeSave(save, failure)) return false;
  SavePath backup{};
  bool keep = save.options.keepOld && save.existed && !HoldsTheNewBytes(save);
  if (keep && !PrepareBackup(save, backup, failure)) return AbandonFailed(save, failure);
  // A signal that came before this point has had its effect; one from here on waits until the
  // save is done, so that it cannot end the run between the rename and the report of it.
  sigset_t before = HoldAllSignals();
  if (Retried([&] { return rename(save.temp.data(), save.target.data()); }) != 0) {
    CannotCreate(failure, save, errno);
    AbandonFailed(save, failure);
    LetSignalsIn(before);
    return false;
  }
  ForgetOnEndingSignal(save.temp.data());
  if (save.ownerNotice[0] != '\0') Notice("%s", save.ownerNotice.data());
  MoveHeldToBackup(save, backup);
  Finish(save);
  SyncDirectoryOf(save);
  if (!save.options.lastAct) LetSignalsIn(before);
  return true;
}

void AbandonSafeSave(SafeSave& save) {
  LeftFile left;
  Abandon(save, left);
  if (left[0] != '\0') Notice("%s", left.data());
}

bool SaveFileSafely(const char* path, const void* bytes, size_t size, SaveFailure& failure, SaveOptions options) {
  auto save = std::make_unique<SafeSave>();  // large: kept off the stack of every caller (the page's is small)
  return BeginSafeSave(*save, path, failure, options) && WriteSafeSave(*save, bytes, size, failure) &&
         CommitSafeSave(*save, failure);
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
