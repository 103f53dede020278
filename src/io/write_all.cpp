/*
 * Loops over write, moving past what each call took.
 */
#include "io/write_all.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(fd, next, count);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so one is supplied.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    next += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}
