#include "files/safe_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/io_error.h"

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

// A link is followed only when its owner is the user or the owner of its directory: in a shared
// directory, another user's link may point anywhere the user may write.
bool MayFollowLink(const char* link, const struct stat& status) {
  if (status.st_uid == geteuid()) return true;
  SavePath directory;
  DirectoryOf(link, directory);
  struct stat holder;
  return stat(directory.data(), &holder) == 0 && holder.st_uid == status.st_uid;
}

// The link's target, taken from the link's own directory when it is relative.
bool FollowLink(SavePath& path, SaveFailure& failure, const SafeSave& save) {
  SavePath target;
  ssize_t length = readlink(path.data(), target.data(), target.size());
  if (length < 0) return CannotCreate(failure, save, errno);
  if (static_cast<size_t>(length) >= target.size()) return CannotCreate(failure, save, ENAMETOOLONG);
  target[static_cast<size_t>(length)] = '\0';
  const char* slash = std::strrchr(path.data(), '/');
  if (target[0] == '/' || slash == nullptr)
    return CopyPath(path, target.data()) || CannotCreate(failure, save, ENAMETOOLONG);
  size_t keep = static_cast<size_t>(slash - path.data()) + 1;
  if (keep + static_cast<size_t>(length) >= path.size()) return CannotCreate(failure, save, ENAMETOOLONG);
  std::memcpy(path.data() + keep, target.data(), static_cast<size_t>(length) + 1);
  return true;
}

// Walks the chain of links from save.name to the file a save replaces, which is then in
// save.target; save.existed tells whether it is there, and its status is in `status`.
bool ResolveTarget(SafeSave& save, struct stat& status, SaveFailure& failure) {
  CopyPath(save.target, save.name.data());
  for (int links = 0; links <= MaxLinksFollowed; ++links) {
    if (lstat(save.target.data(), &status) != 0) {
      if (errno != ENOENT) return CannotCreate(failure, save, errno);
      save.existed = false;
      return true;
    }
    if (S_ISREG(status.st_mode)) {
      save.existed = true;
      return true;
    }
    if (S_ISDIR(status.st_mode)) return CannotCreate(failure, save, EISDIR);
    if (!S_ISLNK(status.st_mode))
      return Fail(failure, IoCannotCreate, "cannot create %s: not a regular file", save.name.data());
    if (!MayFollowLink(save.target.data(), status))
      return Fail(failure, IoCannotCreate,
                  "cannot create %s: the symbolic link %s belongs to neither you nor its directory's owner",
                  save.name.data(), save.target.data());
    if (!FollowLink(save.target, failure, save)) return false;
  }
  return CannotCreate(failure, save, ELOOP);
}

bool ReadAll(int fd, char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, bytes + done, count - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // shorter than it was a moment ago
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// write or, in place, pwrite at `offset`, until all is written; errno tells why not.
bool WriteAll(int fd, const char* bytes, size_t count, bool positioned, size_t offset) {
  while (count > 0) {
    ssize_t n = positioned ? pwrite(fd, bytes, count, static_cast<off_t>(offset)) : write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;  // a write that falls short on its second try: disk full, size limit
    bytes += n;
    offset += static_cast<size_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

const char* TemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

// In place there is no file beside the target for a library that writes by name to write; it
// writes this one instead.
void MakeStagingFile(SafeSave& save) {
  const char* slash = std::strrchr(save.target.data(), '/');
  const char* base = slash != nullptr ? slash + 1 : save.target.data();
  int length = std::snprintf(save.temp.data(), save.temp.size(), "%s/%s.XXXXXX", TemporaryDirectory(), base);
  if (length < 0 || static_cast<size_t>(length) >= save.temp.size()) return;
  int fd = mkostemp(save.temp.data(), O_CLOEXEC);
  if (fd < 0) return;
  close(fd);
  save.staged = true;
}

// What a library wrote by name goes over the old content.
bool CopyStagedIn(SafeSave& save, SaveFailure& failure) {
  int fd = open(save.temp.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotWrite(failure, save, errno);
  std::array<char, 4096> chunk;
  save.touched = true;
  for (;;) {
    ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0 || !WriteAll(save.fd, chunk.data(), static_cast<size_t>(n), true, save.written)) {
      int error = errno;
      close(fd);
      return CannotWrite(failure, save, error);
    }
    save.written += static_cast<size_t>(n);
  }
  close(fd);
  unlink(save.temp.data());
  save.staged = false;
  return true;
}

// The directory takes no new file: the old one is written over, and put back if that fails.
bool BeginInPlace(SafeSave& save, int refusal, SaveFailure& failure) {
  // Non-blocking and not through a link: what was checked as a plain file must still be one.
  int fd = open(save.target.data(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CannotCreate(failure, save, errno == ELOOP ? refusal : errno);
  struct stat status;
  int error = 0;
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) {
      error = errno;
      break;
    }
  if (error == 0 && fstat(fd, &status) != 0) error = errno;
  if (error == 0 && !S_ISREG(status.st_mode)) error = -1;
  if (error == 0 && static_cast<size_t>(status.st_size) > InPlaceLimit) error = -2;
  if (error == 0 && !ReadAll(fd, save.oldContent.data(), static_cast<size_t>(status.st_size))) error = errno;
  if (error != 0) {
    close(fd);
    if (error == -1) return Fail(failure, IoCannotCreate, "cannot create %s: not a regular file", save.name.data());
    if (error == -2)
      return Fail(failure, IoCannotCreate, "cannot create %s: %s, and it is too large to write in place",
                  save.name.data(), std::strerror(refusal));
    return CannotCreate(failure, save, error);
  }
  save.fd = fd;
  save.inPlace = true;
  save.oldSize = static_cast<size_t>(status.st_size);
  save.oldMode = status.st_mode;
  save.active = true;
  Track(save);
  MakeStagingFile(save);
  return true;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Owner and group of the old file where the process may set them (root always); else the
// group alone, which a member of it may set; else the user's own.
void KeepOwner(const SafeSave& save) {
  if (!save.existed || (save.oldOwner == geteuid() && save.oldGroup == getegid())) return;
  if (fchown(save.fd, save.oldOwner, save.oldGroup) != 0 &&
      fchown(save.fd, static_cast<uid_t>(-1), save.oldGroup) != 0) {
    // Not permitted: the file becomes the user's own.
  }
}

bool FlushTemp(SafeSave& save, SaveFailure& failure) {
  KeepOwner(save);
  mode_t mode = save.existed ? (save.oldMode & 0777) : (0666 & ~CurrentUmask());
  if (fchmod(save.fd, mode) != 0) return CannotCreate(failure, save, errno);
  // A file system that cannot sync says EINVAL: it has nothing to flush.
  if (fsync(save.fd) != 0 && errno != EINVAL) return CannotWrite(failure, save, errno);
  int fd = save.fd;
  save.fd = -1;
  if (close(fd) != 0) return CannotWrite(failure, save, errno);
  return true;
}

bool FlushInPlace(SafeSave& save, SaveFailure& failure) {
  if (save.staged && !CopyStagedIn(save, failure)) return false;
  if (ftruncate(save.fd, static_cast<off_t>(save.written)) != 0) return CannotWrite(failure, save, errno);
  // The kernel drops set-user-ID and set-group-ID on a write, but not for root.
  if (save.oldMode & 07000) fchmod(save.fd, save.oldMode & 0777);
  if (fsync(save.fd) != 0 && errno != EINVAL) return CannotWrite(failure, save, errno);
  return true;
}

// So that a power cut cannot undo a rename that was reported done.
void SyncDirectoryOf(const char* path) {
  SavePath directory;
  DirectoryOf(path, directory);
  int fd = open(directory.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void PutOldContentBack(SafeSave& save) {
  if (!save.touched) return;
  WriteAll(save.fd, save.oldContent.data(), save.oldSize, true, 0);
  if (ftruncate(save.fd, static_cast<off_t>(save.oldSize)) == 0) fsync(save.fd);
}

void Finish(SafeSave& save) {
  if (save.fd >= 0) close(save.fd);  // also drops an in-place lock
  save.fd = -1;
  save.active = false;
  Untrack(save);
}

}  // namespace

std::string_view SaveFailure::Reason() const { return reason.data(); }

bool BeginSafeSave(SafeSave& save, const char* path, SaveFailure& failure) {
  AbandonSafeSave(save);
  save.flushed = save.existed = save.inPlace = save.staged = save.touched = false;
  save.written = save.oldSize = 0;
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
  int fd = mkostemp(save.temp.data(), O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (save.existed && (error == EACCES || error == EPERM)) return BeginInPlace(save, error, failure);
    return CannotCreate(failure, save, error);
  }
  save.fd = fd;
  save.active = true;
  Track(save);
  return true;
}

const char* SafeSaveTempPath(const SafeSave& save) {
  return !save.inPlace || save.staged ? save.temp.data() : nullptr;
}

int SafeSaveDescriptor(const SafeSave& save) { return save.fd; }

bool WriteSafeSave(SafeSave& save, const void* bytes, size_t count, SaveFailure& failure) {
  if (!save.active || save.flushed) return Fail(failure, IoNotOpen, "cannot write %s: not open", save.name.data());
  if (save.inPlace) save.touched = true;
  if (!WriteAll(save.fd, static_cast<const char*>(bytes), count, save.inPlace, save.written)) {
    CannotWrite(failure, save, errno);
    AbandonSafeSave(save);
    return false;
  }
  save.written += count;
  return true;
}

bool FlushSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!save.active) return Fail(failure, IoNotOpen, "cannot write %s: not open", save.name.data());
  if (save.flushed) return true;
  if (!(save.inPlace ? FlushInPlace(save, failure) : FlushTemp(save, failure))) {
    AbandonSafeSave(save);
    return false;
  }
  save.flushed = true;
  return true;
}

bool CommitSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!FlushSafeSave(save, failure)) return false;
  if (!save.inPlace) {
    if (rename(save.temp.data(), save.target.data()) != 0) {
      CannotCreate(failure, save, errno);
      AbandonSafeSave(save);
      return false;
    }
    SyncDirectoryOf(save.target.data());
  }
  Finish(save);
  return true;
}

void AbandonSafeSave(SafeSave& save) {
  if (!save.active) return;
  if (save.inPlace)
    PutOldContentBack(save);
  if (!save.inPlace || save.staged) unlink(save.temp.data());
  save.staged = false;
  Finish(save);
}

bool SaveFileSafely(const char* path, const void* bytes, size_t size, SaveFailure& failure) {
  static SafeSave save;  // too large for the stack of every caller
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
  int fd = mkostemps(path.data(), static_cast<int>(std::strlen(extension)), O_CLOEXEC);
  if (fd < 0) return Fail(failure, IoCannotCreate, "cannot create %s: %s", path.data(), std::strerror(errno));
  bool written = WriteAll(fd, static_cast<const char*>(bytes), size, false, 0) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return true;
  unlink(path.data());
  return Fail(failure, IoWriteFault, "cannot write %s: %s", path.data(), std::strerror(error));
}
