// Arbitrary bytes as a level file: the header test and the 25 level reads never crash, always
// give a verdict, and, when the header passes, fill all 450 level bytes from their fixed offsets
// (1Ah past the end); a refused file leaves the levels alone. The same bytes as a link file for
// import and as a source never crash either.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/level_formats.h"
#include "level/level.h"

namespace {

uint8_t ExpectedByte(const uint8_t* data, size_t size, int level, int row, int byte) {
  size_t offset = 87 + 18 * level + 3 * (6 - row) + (byte - 1);
  return offset < size ? data[offset] : 0x1A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LevelSet store;
  static const LevelSet blank{};
  store = {};
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!formats::Read(formats::Format::Ti85LevelFile, bytes, store).taken) {
    if (store != blank) std::abort();
  } else {
    for (int level = 0; level < LevelCount; ++level)
      for (int row = 1; row <= LevelRows; ++row)
        for (int byte = 1; byte <= RowBytes; ++byte)
          if (StoreByte(store, level, row, byte) != ExpectedByte(data, size, level, row, byte)) std::abort();
  }
  formats::Sniff(bytes);
  formats::BeginsAsEditorSource(bytes);
  return 0;
}
