// The TI-85 level file, laid out byte by byte; the safe save puts it in place.
#include "files/ti85_writer.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char Signature[] = "**TI85**";
constexpr uint8_t AfterSignature[] = {0x1A, 0x0C, 0x00};
constexpr char VariableName[] = "QXLEVELS";
constexpr int NameSize = sizeof VariableName - 1;
constexpr uint8_t Ti85String = 0x0C;  // the TI-85's type identifier of a string
constexpr int VariableDataSize = 2 + LevelStringSize;  // the string's length word, then its contents
constexpr int EntryHeaderSize = 2 + 1 + 1 + NameSize;  // data length, type, name length, name
constexpr int DataSectionSize = Ti85LevelFileSize - Ti85HeaderSize - 2;

// The program that made the file, and the "ZS" by which the shell, and the editor's header test,
// know a shell file.
constexpr char CommentText[] = "Quibrix levels, packed by qxlevels";

struct FileCursor {
  Ti85LevelFileBytes& bytes;
  size_t at = 0;
  void Byte(uint8_t value) { bytes[at++] = value; }
  void Word(int value) {
    Byte(static_cast<uint8_t>(value & 0xFF));
    Byte(static_cast<uint8_t>((value >> 8) & 0xFF));
  }
  void Bytes(const void* from, size_t count) {
    std::memcpy(bytes.data() + at, from, count);
    at += count;
  }
};

}  // namespace

LevelString LevelStringContents(const LevelSet& levels) {
  LevelString contents{};
  constexpr uint8_t Stub[] = {0x00, 0xFD, 9, 'Q', 'X', ' ', 'L', 'e', 'v', 'e', 'l', 's', 0x00, 0xC9};
  size_t at = 0;
  for (uint8_t byte : Stub) contents[at++] = byte;
  for (const PackedLevel& level : levels)
    for (int row = LevelRows; row >= 1; --row)
      for (uint8_t byte : level[row - 1]) contents[at++] = byte;
  unsigned sum = 0;
  for (size_t i = 2; i < at; ++i) sum += contents[i];
  contents[at] = static_cast<uint8_t>(sum & 0xFF);
  return contents;
}

Ti85LevelFileBytes FormatTi85LevelFile(const LevelSet& levels) {
  Ti85LevelFileBytes bytes{};
  FileCursor file{bytes};
  file.Bytes(Signature, 8);
  file.Bytes(AfterSignature, sizeof AfterSignature);
  char comment[Ti85CommentSize + 1];
  std::snprintf(comment, sizeof comment, "%-*sZS", Ti85CommentSize - 2, CommentText);
  file.Bytes(comment, Ti85CommentSize);
  file.Word(DataSectionSize);
  file.Word(EntryHeaderSize);
  file.Word(VariableDataSize);
  file.Byte(Ti85String);
  file.Byte(NameSize);
  file.Bytes(VariableName, NameSize);
  file.Word(VariableDataSize);
  file.Word(LevelStringSize);
  LevelString contents = LevelStringContents(levels);
  file.Bytes(contents.data(), contents.size());
  unsigned sum = 0;
  for (size_t i = Ti85HeaderSize; i < file.at; ++i) sum += bytes[i];
  file.Word(static_cast<int>(sum & 0xFFFF));
  return bytes;
}

bool SaveTi85LevelFile(const char* path, const LevelSet& levels, SaveFailure& failure) {
  Ti85LevelFileBytes bytes = FormatTi85LevelFile(levels);
  return SaveFileSafely(path, bytes.data(), bytes.size(), failure);
}
