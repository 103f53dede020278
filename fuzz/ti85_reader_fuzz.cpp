// Arbitrary bytes as a TI-85 file for import: the reader never crashes or reads past the input
// (the sanitizers watch), refuses with a reason and leaves the levels alone, and whatever it
// accepts is written as a level file that the editor's reader takes and reads as the same levels.

#include <cstdint>
#include <cstdlib>

#include <string_view>

#include "files/level_formats.h"
#include "level/level.h"
#include "round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LevelSet levels;
  static const LevelSet marked = [] {
    LevelSet set;
    for (PackedLevel& level : set)
      for (PackedRow& row : level) row = {0xA5, 0x5A, 0xC3};
    return set;
  }();
  levels = marked;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  formats::Reading reading = formats::Read(formats::Format::Ti85LinkFile, bytes, levels);
  if (!reading.taken) {
    if (reading.reason.length == 0 || levels != marked) std::abort();
    return 0;
  }
  if (reading.bytesAfterEnd >= size) std::abort();
  ExpectWritesAndReadsBack(levels);
  return 0;
}
