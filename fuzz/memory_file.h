// A file in memory that the code under test opens by name like any other.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct MemoryFile {
  int fd;
  char name[64];
  explicit MemoryFile(const char* label) : fd(memfd_create(label, 0)) {
    if (fd < 0) std::abort();
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  }
  // Makes the file hold exactly these bytes.
  void Hold(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  }
};
