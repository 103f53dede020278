// Arbitrary bytes as a level file: the header test and the 25 level reads never crash, always
// give a verdict, and fill all 450 level bytes from their fixed offsets (1Ah past the end).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "io/io_error.h"
#include "support/test_backend.h"
#include "files/level_file.h"
#include "level/level.h"
#include "memory_file.h"

namespace {

uint8_t ExpectedByte(const uint8_t* data, size_t size, int level, int row, int byte) {
  size_t offset = 87 + 18 * level + 3 * (6 - row) + (byte - 1);
  return offset < size ? data[offset] : 0x1A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TestBackend backend;
  static MemoryFile file("levels.85s");
  static bool started = (StartConsoleWith(backend), true);
  (void)started;
  file.Hold(data, size);
  ClearIoError();
  ResetLevelModel();

  AssignLevelFile(file.name);
  if (!OpenLevelFile()) std::abort();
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
