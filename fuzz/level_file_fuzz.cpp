// Arbitrary bytes as a level file: the header test and the 25 level reads never crash, always
// give a verdict, and fill all 450 level bytes from their fixed offsets (1Ah past the end).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "io/io_error.h"
#include "support/test_backend.h"
#include "files/level_file.h"
#include "level/level.h"

namespace {

// The level file lives in memory; the reader opens it by name like any other.
struct MemoryFile {
  int fd = memfd_create("levels.85s", 0);
  char name[64];
  MemoryFile() {
    if (fd < 0) std::abort();
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  }
  void Hold(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  }
};

uint8_t ExpectedByte(const uint8_t* data, size_t size, int level, int row, int byte) {
  size_t offset = 87 + 18 * level + 3 * (6 - row) + (byte - 1);
  return offset < size ? data[offset] : 0x1A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TestBackend backend;
  static MemoryFile file;
  static bool started = (StartConsoleWith(backend), true);
  (void)started;
  file.Hold(data, size);
  ClearIoError();
  ResetLevelModel();

  AssignLevelFile(file.name);
  if (!LevelFileExists()) std::abort();
  ReopenLevelFile();
  volatile bool verdict = CheckLevelFileHeader();
  (void)verdict;
  for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(level);
  CloseLevelFile();
  if (PendingIoError() != 0) std::abort();
  for (int level = 0; level < LevelCount; ++level)
    for (int row = 1; row <= LevelRows; ++row)
      for (int byte = 1; byte <= RowBytes; ++byte)
        if (StoreByte(level, row, byte) != ExpectedByte(data, size, level, row, byte)) std::abort();
  return 0;
}
