// The level file reader. The file is read as a text file: byte reads give every byte, while
// fields and line skips stop at CR and at the end-of-file byte 1Ah. Which files pass the header
// test follows from exactly these rules, so they are kept as they are, odd cases included.
//
// The file is opened once, and every level read starts again at the first byte of that same open
// file: a link program or a sync tool that replaces the file meanwhile cannot mix its levels into
// the ones read.
#include "files/level_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "io/io_error.h"
#include "level/level.h"

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfFileByte = 0x1A;
constexpr int EndOfFile = -1;  // PeekByte: nothing more to read

// In a file of the published layout the header test passes over offsets 8 to 49 (1Ah 0Ch 00h and
// all of the comment but its last three bytes) before the window where "ZS" must stand, and over
// offsets 58 to 60 (the high byte of the variable's data length, its type, its name's length)
// before the name.
constexpr int BytesBeforeShellMark = 42;
constexpr int BytesBeforeVariableName = 3;

constexpr int LevelDataOffset = 87;
constexpr int LevelBytes = LevelRows * RowBytes;

struct LevelFileState {
  const char* name = nullptr;
  int fd = -1;
  std::array<uint8_t, 1024> buffer{};  // holds the level data of every level in one read
  int bufferLength = 0;
  int bufferPosition = 0;
  bool atEnd = false;  // read gave 0: a short file asks the system only once per open
};

LevelFileState levelFile;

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

void ForgetOpenFile() {
  if (levelFile.fd >= 0) close(levelFile.fd);
  levelFile.fd = -1;
  levelFile.bufferLength = 0;
  levelFile.bufferPosition = 0;
  levelFile.atEnd = false;
}

bool FillBuffer() {
  if (levelFile.fd < 0) {
    RecordIoError(IoNotOpen);
    return false;
  }
  if (levelFile.atEnd) return false;
  for (;;) {
    ssize_t n = read(levelFile.fd, levelFile.buffer.data(), levelFile.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      RecordIoError(IoReadFault);
      return false;
    }
    levelFile.bufferLength = static_cast<int>(n);
    levelFile.bufferPosition = 0;
    levelFile.atEnd = n == 0;
    return n > 0;
  }
}

// The next byte without moving past it, or EndOfFile at the end, after a failed read, and while
// an error is recorded.
int PeekByte() {
  if (PendingIoError() != 0) return EndOfFile;
  if (levelFile.bufferPosition == levelFile.bufferLength && !FillBuffer()) return EndOfFile;
  return levelFile.buffer[levelFile.bufferPosition];
}

uint8_t ReadByte() {
  int next = PeekByte();
  if (next == EndOfFile) return EndOfFileByte;
  ++levelFile.bufferPosition;
  return static_cast<uint8_t>(next);
}

void SkipBytes(int count) {
  for (int i = 0; i < count; ++i) ReadByte();
}

FieldText ReadField() {
  FieldText field;
  while (field.length < field.chars.size()) {
    int next = PeekByte();
    if (next == EndOfFile || next == CarriageReturn || next == EndOfFileByte) break;
    field.Append(static_cast<char>(ReadByte()));
  }
  return field;
}

void SkipLine() {
  for (;;) {
    int next = PeekByte();
    if (next == EndOfFile || next == EndOfFileByte) return;
    ReadByte();
    if (next == CarriageReturn) {
      if (PeekByte() == LineFeed) ReadByte();
      return;
    }
  }
}

}  // namespace

void AssignLevelFile(const char* name) {
  ForgetOpenFile();
  levelFile.name = name;
}

bool OpenLevelFile() {
  ForgetOpenFile();
  levelFile.fd = OpenPlainFileForReading(levelFile.name);
  return levelFile.fd >= 0;
}

void ReopenLevelFile() {
  if (levelFile.fd >= 0) {
    levelFile.bufferLength = 0;
    levelFile.bufferPosition = 0;
    levelFile.atEnd = false;
    if (lseek(levelFile.fd, 0, SEEK_SET) != 0) RecordIoError(IoReadFault);
    return;
  }
  levelFile.fd = OpenPlainFileForReading(levelFile.name);
  if (levelFile.fd < 0) RecordIoError(IoCannotOpen);
}

void CloseLevelFile() {
  if (levelFile.fd < 0) {
    RecordIoError(IoNotOpen);
    return;
  }
  ForgetOpenFile();
}

bool CheckLevelFileHeader() {
  FieldText signature = ReadField();
  SkipLine();
  if (signature.View().find("**TI85**") == std::string_view::npos) return false;
  SkipBytes(BytesBeforeShellMark);
  FieldText window = ReadField();
  if (window.View().find("ZS") == std::string_view::npos) return false;
  SkipBytes(BytesBeforeVariableName);
  FieldText name = ReadField();
  SkipLine();
  return UpperText(name.View()) == "QXLEVELS";
}

void ReadLevelFromFile(LevelSet& store, int16_t level) {
  ReopenLevelFile();
  SkipBytes(LevelDataOffset);
  SkipBytes(LevelBytes * level);
  for (int row = LevelRows; row >= 1; --row)
    for (int byte = 1; byte <= RowBytes; ++byte) StoreByte(store, level, row, byte) = ReadByte();
}

Text UpperText(std::string_view text) {
  Text upper;
  for (char c : text) upper.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return upper;
}
