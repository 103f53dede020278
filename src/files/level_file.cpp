// The level file reader. The file is read as a text file: byte reads give every byte, while
// fields and line skips stop at CR and at the end-of-file byte 1Ah. Which files pass the header
// test follows from exactly these rules, so they are kept as they are, odd cases included. The
// rules are written once, over either source of bytes: the open file or bytes in memory.
//
// The file is opened once, and every level read starts again at the first byte of that same open
// file: a link program or a sync tool that replaces the file meanwhile cannot mix its levels into
// the ones read.
#include "files/level_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/io_error.h"
#include "level/level.h"

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfFileByte = 0x1A;
constexpr int EndOfFile = -1;  // Peek: nothing more to read

// In a file of the published layout the header test passes over offsets 8 to 49 (1Ah 0Ch 00h and
// all of the comment but its last three bytes) before the window where "ZS" must stand, and over
// offsets 58 to 60 (the high byte of the variable's data length, its type, its name's length)
// before the name.
constexpr int BytesBeforeShellMark = 42;
constexpr int BytesBeforeVariableName = 3;

constexpr int LevelDataOffset = 87;
constexpr int LevelBytes = LevelRows * RowBytes;

// Only plain files count as level files: opening a FIFO or a device must neither hang nor read
// from something that is not a file, and a directory would only fail at the first read.
int OpenPlainFileForReading(const char* name) {
  if (name == nullptr) return -1;
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void ForgetBuffer(LevelFileState& file) {
  file.bufferLength = 0;
  file.bufferPosition = 0;
  file.atEnd = false;
}

void ForgetOpenFile(LevelFileState& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  ForgetBuffer(file);
}

bool FillBuffer(LevelFileState& file) {
  if (file.fd < 0) {
    RecordIoError(IoNotOpen);
    return false;
  }
  if (file.atEnd) return false;
  for (;;) {
    ssize_t n = read(file.fd, file.buffer.data(), file.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      RecordIoError(IoReadFault);
      return false;
    }
    file.bufferLength = static_cast<int>(n);
    file.bufferPosition = 0;
    file.atEnd = n == 0;
    return n > 0;
  }
}

// The open file as a source of bytes. Peek gives the next byte without moving past it, or
// EndOfFile at the end, after a failed read, and while an error is recorded.
struct OpenFileBytes {
  LevelFileState& file;
  int Peek() {
    if (PendingIoError() != 0) return EndOfFile;
    if (file.bufferPosition == file.bufferLength && !FillBuffer(file)) return EndOfFile;
    return file.buffer[file.bufferPosition];
  }
  void Advance() { ++file.bufferPosition; }
};

// Bytes in memory as the same source: they never fail.
struct MemoryBytes {
  std::string_view bytes;
  size_t at = 0;
  int Peek() const { return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : EndOfFile; }
  void Advance() { ++at; }
};

template <typename Bytes>
uint8_t ReadByte(Bytes& in) {
  int next = in.Peek();
  if (next == EndOfFile) return EndOfFileByte;
  in.Advance();
  return static_cast<uint8_t>(next);
}

template <typename Bytes>
void SkipBytes(Bytes& in, int count) {
  for (int i = 0; i < count; ++i) ReadByte(in);
}

template <typename Bytes>
FieldText ReadField(Bytes& in) {
  FieldText field;
  while (field.length < field.chars.size()) {
    int next = in.Peek();
    if (next == EndOfFile || next == CarriageReturn || next == EndOfFileByte) break;
    field.Append(static_cast<char>(ReadByte(in)));
  }
  return field;
}

template <typename Bytes>
void SkipLine(Bytes& in) {
  for (;;) {
    int next = in.Peek();
    if (next == EndOfFile || next == EndOfFileByte) return;
    ReadByte(in);
    if (next == CarriageReturn) {
      if (in.Peek() == LineFeed) ReadByte(in);
      return;
    }
  }
}

template <typename Bytes>
bool HeaderPasses(Bytes& in) {
  FieldText signature = ReadField(in);
  SkipLine(in);
  if (signature.View().find("**TI85**") == std::string_view::npos) return false;
  SkipBytes(in, BytesBeforeShellMark);
  FieldText window = ReadField(in);
  if (window.View().find("ZS") == std::string_view::npos) return false;
  SkipBytes(in, BytesBeforeVariableName);
  FieldText name = ReadField(in);
  SkipLine(in);
  return UpperText(name.View()) == "QXLEVELS";
}

// `in` stands at the first byte.
template <typename Bytes>
void ReadLevel(Bytes& in, LevelSet& store, int16_t level) {
  SkipBytes(in, LevelDataOffset);
  SkipBytes(in, LevelBytes * level);
  for (int row = LevelRows; row >= 1; --row)
    for (int byte = 1; byte <= RowBytes; ++byte) StoreByte(store, level, row, byte) = ReadByte(in);
}

}  // namespace

void AssignLevelFile(LevelFileState& file, const char* name) {
  ForgetOpenFile(file);
  file.name = name;
}

bool OpenLevelFile(LevelFileState& file) {
  ForgetOpenFile(file);
  file.fd = OpenPlainFileForReading(file.name);
  return file.fd >= 0;
}

void ReopenLevelFile(LevelFileState& file) {
  if (file.fd >= 0) {
    ForgetBuffer(file);
    if (lseek(file.fd, 0, SEEK_SET) != 0) RecordIoError(IoReadFault);
    return;
  }
  file.fd = OpenPlainFileForReading(file.name);
  if (file.fd < 0) RecordIoError(IoCannotOpen);
}

void CloseLevelFile(LevelFileState& file) {
  if (file.fd < 0) {
    RecordIoError(IoNotOpen);
    return;
  }
  ForgetOpenFile(file);
}

bool CheckLevelFileHeader(LevelFileState& file) {
  OpenFileBytes in{file};
  return HeaderPasses(in);
}

void ReadLevelFromFile(LevelFileState& file, LevelSet& store, int16_t level) {
  ReopenLevelFile(file);
  OpenFileBytes in{file};
  ReadLevel(in, store, level);
}

Text UpperText(std::string_view text) {
  Text upper;
  for (char c : text) upper.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return upper;
}

std::string_view PeekLevelFileStart(LevelFileState& file) {
  OpenFileBytes in{file};
  if (in.Peek() == EndOfFile) return {};
  const char* start = reinterpret_cast<const char*>(file.buffer.data());
  return {start + file.bufferPosition, static_cast<size_t>(file.bufferLength - file.bufferPosition)};
}

int LoadWholeLevelFile(LevelFileState& file, SourceFile& whole) {
  ForgetBuffer(file);
  if (file.fd < 0) return EBADF;
  if (lseek(file.fd, 0, SEEK_SET) != 0) return errno;
  return LoadSourceDescriptor(file.fd, whole);
}

bool ReadLevelFileBytes(std::string_view bytes, LevelSet& levels) {
  MemoryBytes header{bytes};
  if (!HeaderPasses(header)) return false;
  for (int16_t level = 0; level < LevelCount; ++level) {
    MemoryBytes in{bytes};
    ReadLevel(in, levels, level);
  }
  return true;
}
