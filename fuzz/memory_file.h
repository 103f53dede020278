// A file in memory that the code under test opens by name like any other, and the check that a
// level set packs to a file the editor's reader reads back as the same levels.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/level_file.h"
#include "files/ti85_writer.h"
#include "io/io_error.h"
#include "level/level.h"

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

// Aborts unless the level file of `levels` passes the editor's header test and reads back whole.
inline void ExpectPacksAndReadsBack(const LevelSet& levels) {
  static MemoryFile file("QXLEVELS.85S");
  Ti85LevelFileBytes bytes = FormatTi85LevelFile(levels);
  file.Hold(bytes.data(), bytes.size());
  static LevelSet store;
  ClearIoError();
  store = {};
  AssignLevelFile(file.name);
  if (!OpenLevelFile() || !CheckLevelFileHeader()) std::abort();
  for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(store, level);
  CloseLevelFile();
  if (PendingIoError() != 0 || store != levels) std::abort();
}
