// Arbitrary bytes as an assembler source: the reader never crashes, and whatever it accepts
// is written as a TI-85 level file and as a source that read back as the same levels. Random
// bytes seldom make a whole level set, so the input also drives one that a person could have
// written: its bytes give the level bytes and how each is spelt, and that source must be read
// as exactly those levels.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/level_formats.h"
#include "files/source_reader.h"
#include "level/level.h"
#include "round_trip.h"

namespace {

// The next input byte, 0 when the input is used up.
struct InputBytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

std::string Spelt(uint8_t value, uint8_t how) {
  constexpr const char* Forms[] = {"$%02X", "$%x", "0x%02x", "0X%X", "0%02Xh", "0%xH", "%u", "%03u"};
  char text[16];
  std::snprintf(text, sizeof text, Forms[how % 8], value);
  return text;
}

std::string Blanks(uint8_t how) {
  constexpr const char* Choices[] = {"", " ", "\t", "  \t "};
  return Choices[how % 4];
}

std::string HandWritten(InputBytes& input, LevelSet& levels) {
  std::string source = (input.Next() & 1) ? "        .org    $0000\r\n        .db     \"QX Levels\",0\r\n" : "";
  for (int level = 0; level < LevelCount; ++level) {
    char label[16];
    std::snprintf(label, sizeof label, (input.Next() & 1) ? "Level%02d:" : "LEVEL%02d:", level);
    source += Blanks(input.Next()) + label + (input.Next() & 1 ? " ; level\n" : "\r\n");
    for (int row = LevelRows; row >= 1; --row) {
      source += Blanks(input.Next() | 1) + ((input.Next() & 1) ? ".db" : ".DB") + Blanks(input.Next() | 1);
      for (int byte = 0; byte < RowBytes; ++byte) {
        uint8_t value = input.Next();
        levels[level][row - 1][byte] = value;
        if (byte > 0) source += Blanks(input.Next()) + "," + Blanks(input.Next());
        source += Spelt(value, input.Next());
      }
      source += (input.Next() & 1) ? "\n" : "\r\n";
    }
  }
  return source + ((input.Next() & 1) ? "\t.end\n" : "        .END");  // a source ends with .end
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxSourceSize) return 0;
  static LevelSet levels;
  levels = {};
  std::string_view source(reinterpret_cast<const char*>(data), size);
  formats::Reading reading = formats::Read(formats::Format::AsmSource, source, levels);
  if (reading.taken)
    ExpectWritesAndReadsBack(levels);
  else if (reading.line < 1 || reading.column < 1 || reading.reason.length == 0 || levels != LevelSet{})
    std::abort();

  static LevelSet written;
  InputBytes input{data, size};
  std::string handWritten = HandWritten(input, written);
  levels = {};
  if (!formats::Read(formats::Format::AsmSource, handWritten, levels).taken || levels != written) std::abort();
  ExpectWritesAndReadsBack(levels);
  return 0;
}
