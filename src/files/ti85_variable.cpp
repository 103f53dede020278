// The link file layout is described in ti85_writer.h and ti85_reader.cpp.
#include "files/ti85_variable.h"

#include <cstdio>
#include <cstring>

#include "files/ti85_writer.h"

namespace {

// Takes the first variable's data out of a link file, and wraps one variable's data in a new one.
// Reading returns a view into the caller's bytes, so these must outlive it. Writing appends front
// to back at `file.size`, and the checksum comes last because it sums what is already there.
constexpr size_t SectionStart = Ti85HeaderSize;
constexpr size_t MaxNameSize = 8;
constexpr char CommentText[] = "Received from a TI-85 by qxlink";

// Low byte first: D3 01 gives 467. Without the casts a signed char from 80 up would spread its
// sign bits over the result.
unsigned WordAt(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

// Checks no bounds; the caller tests the whole file's size beforehand.
struct Writer {
  formats::FileBytes& file;
  void Byte(unsigned value) { file.bytes[file.size++] = static_cast<char>(value & 0xFF); }
  void Word(unsigned value) {
    Byte(value);
    Byte(value >> 8);
  }
  void Bytes(std::string_view bytes) {
    std::memcpy(file.bytes.data() + file.size, bytes.data(), bytes.size());
    file.size += bytes.size();
  }
};

}  // namespace

std::string_view Ti85FirstVariableData(std::string_view linkFile) {
  if (linkFile.size() < SectionStart + 4) return {};
  size_t headerLength = WordAt(linkFile, SectionStart);
  size_t dataLength = WordAt(linkFile, SectionStart + 2);
  // With a 12-byte header the data starts at 55 + 2 + 12 + 2 = 71.
  size_t dataAt = SectionStart + 2 + headerLength + 2;
  if (dataAt + dataLength > linkFile.size()) return {};
  return linkFile.substr(dataAt, dataLength);
}

bool Ti85LinkFileOfVariable(std::string_view name, uint8_t type, std::string_view data, formats::FileBytes& file) {
  file.size = 0;
  size_t entryHeader = 2 + 1 + 1 + MaxNameSize;
  size_t section = 2 + entryHeader + 2 + data.size();
  if (name.size() > MaxNameSize || SectionStart + section + 2 > file.bytes.size() || data.size() > 0xFFFF)
    return false;
  Writer out{file};
  out.Bytes("**TI85**");
  // The explicit length keeps the zero byte, where a plain literal would end.
  out.Bytes(std::string_view("\x1A\x0C\x00", 3));
  char comment[Ti85CommentSize + 1];
  std::snprintf(comment, sizeof comment, "%-*s", Ti85CommentSize, CommentText);
  out.Bytes({comment, static_cast<size_t>(Ti85CommentSize)});
  out.Word(static_cast<unsigned>(section));
  out.Word(static_cast<unsigned>(entryHeader));
  out.Word(static_cast<unsigned>(data.size()));
  out.Byte(type);
  out.Byte(static_cast<unsigned>(name.size()));
  out.Bytes(name);
  // Blanks keep the header at 12 bytes, while the length byte before the name still gives its true
  // length.
  for (size_t i = name.size(); i < MaxNameSize; ++i) out.Byte(' ');
  out.Word(static_cast<unsigned>(data.size()));
  out.Bytes(data);
  unsigned sum = 0;
  for (size_t i = SectionStart; i < file.size; ++i) sum += static_cast<uint8_t>(file.bytes[i]);
  out.Word(sum & 0xFFFF);
  return true;
}
