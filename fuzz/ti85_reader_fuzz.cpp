// Arbitrary bytes as a TI-85 file for import: the reader never crashes or reads past the input
// (the sanitizers watch), refuses with a reason and leaves the levels alone, and whatever it
// accepts packs to a level file that the editor's reader takes and reads as the same levels.

#include <cstdint>
#include <cstdlib>

#include "files/ti85_reader.h"
#include "level/level.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LevelSet levels;
  static const LevelSet marked = [] {
    LevelSet set;
    for (PackedLevel& level : set)
      for (PackedRow& row : level) row = {0xA5, 0x5A, 0xC3};
    return set;
  }();
  levels = marked;
  Ti85Refusal refusal;
  if (!ReadTi85LevelString(data, size, levels, refusal)) {
    if (refusal.length == 0 || levels != marked) std::abort();
    return 0;
  }
  ExpectPacksAndReadsBack(levels);
  return 0;
}
