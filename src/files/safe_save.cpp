#include "files/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/io_error.h"

namespace {

// A process that ends in the middle of a save takes the half-written copy with it.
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

void Fail(SaveFailure& failure, int number, const char* format, ...) {
  failure.number = number;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(failure.reason.data(), failure.reason.size(), format, arguments);
  va_end(arguments);
}

bool CopyText(std::array<char, PATH_MAX>& to, const char* text) {
  size_t length = std::strlen(text);
  if (length >= to.size()) return false;
  std::memcpy(to.data(), text, length + 1);
  return true;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool OpenInPlace(SafeSave& save, const char* path, SaveFailure& failure) {
  // Non-blocking only to keep a FIFO without a reader from hanging the open.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail(failure, IoCannotCreate, "cannot create %s: %s", path, std::strerror(errno));
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  save.fd = fd;
  save.inPlace = true;
  save.active = true;
  return true;
}

}  // namespace

std::string_view SaveFailure::Reason() const { return reason.data(); }

bool BeginSafeSave(SafeSave& save, const char* path, SaveFailure& failure) {
  save = SafeSave{};
  if (!CopyText(save.target, path)) {
    Fail(failure, IoCannotCreate, "cannot create %.200s: %s", path, std::strerror(ENAMETOOLONG));
    return false;
  }
  struct stat old;
  bool exists = lstat(path, &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return OpenInPlace(save, path, failure);
  // A file the user may not write is left alone: it counts as one that cannot be created.
  if (exists && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
    Fail(failure, IoCannotCreate, "cannot create %s: %s", path, std::strerror(errno));
    return false;
  }
  int length = std::snprintf(save.temp.data(), save.temp.size(), "%s.XXXXXX", path);
  if (length < 0 || static_cast<size_t>(length) >= save.temp.size()) {
    Fail(failure, IoCannotCreate, "cannot create %s: %s", path, std::strerror(ENAMETOOLONG));
    return false;
  }
  int fd = mkstemp(save.temp.data());
  if (fd < 0) {
    if (exists) return OpenInPlace(save, path, failure);
    Fail(failure, IoCannotCreate, "cannot create %s: %s", path, std::strerror(errno));
    return false;
  }
  save.fd = fd;
  save.active = true;
  save.mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  Track(save);
  return true;
}

const char* SafeSaveTempPath(const SafeSave& save) { return save.inPlace ? save.target.data() : save.temp.data(); }

int SafeSaveDescriptor(const SafeSave& save) { return save.fd; }

bool WriteSafeSave(SafeSave& save, const void* bytes, size_t count, SaveFailure& failure) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(save.fd, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // a write that falls short on its second try: disk full, size limit
      Fail(failure, IoWriteFault, "cannot write %s: %s", save.target.data(),
           std::strerror(n < 0 ? errno : ENOSPC));
      AbandonSafeSave(save);
      return false;
    }
    next += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool CommitSafeSave(SafeSave& save, SaveFailure& failure) {
  if (!save.active) {
    Fail(failure, IoNotOpen, "cannot write %s: %s", save.target.data(), std::strerror(EBADF));
    return false;
  }
  if (!save.inPlace && fchmod(save.fd, save.mode) != 0) {
    Fail(failure, IoCannotCreate, "cannot create %s: %s", save.target.data(), std::strerror(errno));
    AbandonSafeSave(save);
    return false;
  }
  // A device or FIFO cannot be synced (EINVAL); there is nothing to flush on those.
  bool flushed = fsync(save.fd) == 0 || errno == EINVAL;
  int flushError = errno;
  bool closed = close(save.fd) == 0;
  save.fd = -1;
  if (!flushed || !closed) {
    Fail(failure, IoWriteFault, "cannot write %s: %s", save.target.data(), std::strerror(flushError));
    AbandonSafeSave(save);
    return false;
  }
  if (!save.inPlace && rename(save.temp.data(), save.target.data()) != 0) {
    Fail(failure, IoCannotCreate, "cannot create %s: %s", save.target.data(), std::strerror(errno));
    AbandonSafeSave(save);
    return false;
  }
  save.active = false;
  Untrack(save);
  return true;
}

void AbandonSafeSave(SafeSave& save) {
  if (save.fd >= 0) close(save.fd);
  save.fd = -1;
  if (save.active && !save.inPlace) unlink(save.temp.data());
  save.active = false;
  Untrack(save);
}

bool SaveFileSafely(const char* path, const void* bytes, size_t size, SaveFailure& failure) {
  SafeSave save;
  if (!BeginSafeSave(save, path, failure)) return false;
  return WriteSafeSave(save, bytes, size, failure) && CommitSafeSave(save, failure);
}
