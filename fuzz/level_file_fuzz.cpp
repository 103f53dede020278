// Arbitrary bytes as a level file: the header test and the 25 level reads never crash, always
// give a verdict, and fill all 450 level bytes from their fixed offsets (1Ah past the end).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/level_file.h"
#include "io/io_error.h"
#include "level/level.h"
#include "memory_file.h"

namespace {

uint8_t ExpectedByte(const uint8_t* data, size_t size, int level, int row, int byte) {
  size_t offset = 87 + 18 * level + 3 * (6 - row) + (byte - 1);
  return offset < size ? data[offset] : 0x1A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file("levels.85s");
  static LevelSet store;
  file.Hold(data, size);
  ClearIoError();
  store = {};

  AssignLevelFile(file.name);
  if (!OpenLevelFile()) std::abort();
  ReopenLevelFile();
  volatile bool verdict = CheckLevelFileHeader();
  (void)verdict;
  for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(store, level);
  CloseLevelFile();
  if (PendingIoError() != 0) std::abort();
  for (int level = 0; level < LevelCount; ++level)
    for (int row = 1; row <= LevelRows; ++row)
      for (int byte = 1; byte <= RowBytes; ++byte)
        if (StoreByte(store, level, row, byte) != ExpectedByte(data, size, level, row, byte)) std::abort();
  return 0;
}
