// A TI-85 link file, section by section:
//
//   0   "**TI85**", then three bytes (1A 0C 00)
//   11  a comment of 42 bytes
//   53  the length of the data section, which follows at 55
//       per variable: the length of its header (2 + 1 + 1 + the name's length), the length of
//       its data, its type, the name's length, the name, the length of its data again, the data
//   55 + length: the checksum, the low 16 bits of the sum of the data section's bytes
//
// A string's data is its length word and its contents.
#include "files/ti85_reader.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view Signature = "**TI85**";
constexpr size_t SectionLengthOffset = 53;
constexpr size_t SectionStart = 55;
constexpr uint8_t Ti85String = 0x0C;
constexpr std::string_view LevelVariable = "QXLEVELS";
constexpr size_t StubSize = 14;  // 00 FD, the description's length, "QX Levels", 00, C9
constexpr size_t LevelBytes = LevelCount * LevelRows * RowBytes;

struct FileBytes {
  const uint8_t* bytes;
  size_t size;
  unsigned Word(size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
};

bool Refuse(Ti85Refusal& refusal, const char* format, unsigned long first = 0, unsigned long second = 0,
            unsigned long third = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, first, second, third);
  refusal.Clear();
  refusal.Append(text);
  return false;
}

bool IsLevelVariableName(std::string_view name) {
  if (name.size() != LevelVariable.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != LevelVariable[i]) return false;
  }
  return true;
}

std::string_view NameAt(const FileBytes& file, size_t at) {
  return {reinterpret_cast<const char*>(file.bytes + at + 6), file.bytes[at + 5]};
}

// Which of two would be taken is a guess: neither is.
bool RefuseTwin(Ti85Refusal& refusal, std::string_view first, std::string_view second) {
  char text[160];
  std::snprintf(text, sizeof text, "holds QXLEVELS twice, as %.*s and as %.*s", static_cast<int>(first.size()),
                first.data(), static_cast<int>(second.size()), second.data());
  refusal.Clear();
  refusal.Append(text);
  return false;
}

void TakeLevels(const uint8_t* data, LevelSet& levels) {
  for (PackedLevel& level : levels)
    for (int row = LevelRows; row >= 1; --row)
      for (uint8_t& byte : level[row - 1]) byte = *data++;
}

}  // namespace

bool ReadTi85LevelString(const uint8_t* bytes, size_t size, LevelSet& levels, Ti85Refusal& refusal,
                         size_t* bytesAfterChecksum) {
  FileBytes file{bytes, size};
  if (size < Signature.size() || std::string_view(reinterpret_cast<const char*>(bytes), Signature.size()) != Signature)
    return Refuse(refusal, "not a TI-85 file (it does not begin with **TI85**)");
  if (size < SectionStart + 2) return Refuse(refusal, "too short for a TI-85 file (%lu bytes)", size);
  size_t sectionEnd = SectionStart + file.Word(SectionLengthOffset);
  if (sectionEnd + 2 > size)
    return Refuse(refusal, "the data section's length (%lu bytes) runs past the end of the file (%lu bytes)",
                  sectionEnd - SectionStart, size);
  unsigned sum = 0;
  for (size_t i = SectionStart; i < sectionEnd; ++i) sum += bytes[i];
  if ((sum & 0xFFFF) != file.Word(sectionEnd)) return Refuse(refusal, "the checksum is wrong: the file is damaged");

  size_t found = 0;  // where the string QXLEVELS begins; 0 while none is found
  for (size_t at = SectionStart; at < sectionEnd;) {
    if (at + 2 > sectionEnd) return Refuse(refusal, "the variable at byte %lu runs past the data section", at);
    size_t headerLength = file.Word(at);
    size_t dataAt = at + 2 + headerLength + 2;  // past the header and the second length word
    if (headerLength < 4 || dataAt > sectionEnd)
      return Refuse(refusal, "the header of the variable at byte %lu runs past the data section", at);
    size_t dataLength = file.Word(at + 2);
    size_t nameLength = bytes[at + 5];
    if (file.Word(dataAt - 2) != dataLength)
      return Refuse(refusal, "the variable at byte %lu gives its length twice, as %lu and as %lu: the file is damaged",
                    at, dataLength, file.Word(dataAt - 2));
    if (dataAt + dataLength > sectionEnd)
      return Refuse(refusal, "the data of the variable at byte %lu runs past the data section", at);
    if (nameLength > headerLength - 4)
      return Refuse(refusal, "the name of the variable at byte %lu runs past its header", at);
    std::string_view name(reinterpret_cast<const char*>(bytes + at + 6), nameLength);
    if (bytes[at + 4] == Ti85String && IsLevelVariableName(name)) {
      if (found != 0)
        return RefuseTwin(refusal, NameAt(file, found), name);
      size_t stringLength = dataLength >= 2 ? file.Word(dataAt) : 0;
      if (dataLength < 2 || stringLength > dataLength - 2)
        return Refuse(refusal, "the string QXLEVELS runs past its variable");
      if (stringLength < StubSize + LevelBytes)
        return Refuse(refusal, "the string QXLEVELS holds %lu bytes, too few for 25 levels (%lu)", stringLength,
                      StubSize + LevelBytes);
      found = at;
    }
    at = dataAt + dataLength;
  }
  if (found == 0) return Refuse(refusal, "holds no string QXLEVELS");
  TakeLevels(bytes + found + 2 + file.Word(found) + 2 + 2 + StubSize, levels);
  if (bytesAfterChecksum != nullptr) *bytesAfterChecksum = size - (sectionEnd + 2);
  return true;
}
