// The assembler source writer.
//
// A save must never cost the user the file they had: the new source goes to a temporary file
// next to QXLEVELS.ASM and is renamed over it only when every line is written, flushed to disk
// and the file closed. Any failure removes the temporary file at once, before the run ends at the
// next error test, and leaves the old file as it was. Only where the directory takes no new file
// is an existing QXLEVELS.ASM written in place, so that a user who could save before still can.
#include "files/asm_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "io/io_error.h"
#include "level/level.h"
#include "level/text_forms.h"

namespace {

constexpr char AsmFileName[] = "QXLEVELS.ASM";
constexpr char TempNamePattern[] = "QXLEVELS.ASM.XXXXXX";

constexpr std::array<std::string_view, 26> HeaderLines = {
    ";-------------------------------------",
    ";-- Quibrix Level Editor",
    ";-- Levels made with qxedit, the level editor",
    ";-- written by the qxedit team",
    ";--",
    ";-- for Quibrix 5.0 and above",
    ";-- Quibrix, the game, is the work of its author:",
    ";-- all thanks for the game go to them",
    ";-------------------------------------",
    "",
    "        .org    $0000",
    "        .db     \"QX Levels\",0",
    "",
    ";-- beginning of executable code -----",
    "",
    "Start:",
    "        ret             ;nothing to do",
    "",
    ";-- beginning of level definition ----",
    "",
    ";-- Bricks convention :",
    ";--  00b : no brick",
    ";--  01b : normal brick",
    ";--  10b : unbreakable brick",
    ";--  11b : bonus brick",
    "",
};

struct AsmFileState {
  int fd = -1;
  bool writingTemp = false;  // fd is the temporary file, to be renamed over QXLEVELS.ASM
  std::array<char, sizeof TempNamePattern> tempName{};
  bool exitHookSet = false;
  // Lines wait here until the next error test could look: the header, then one level block.
  std::array<char, 1024> buffer{};
  size_t buffered = 0;
};

AsmFileState asmFile;

// A break or signal may end the run in the middle of a save; the half-written copy goes with it.
void RemoveUnfinishedTemp() {
  if (asmFile.writingTemp) unlink(asmFile.tempName.data());
  asmFile.writingTemp = false;
}

// Called the moment a failure is recorded: the run ends at the next error test, from where
// nothing comes back to clean up.
void AbandonAsmFile() {
  if (asmFile.fd >= 0) close(asmFile.fd);
  asmFile.fd = -1;
  RemoveUnfinishedTemp();
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Writes QXLEVELS.ASM itself: created if missing, emptied if it exists. This is the only way
// to reach a name that is not a plain file (a link to elsewhere, a device), and the fallback
// where the directory takes no new file.
void OpenInPlace() {
  int fd = open(AsmFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    RecordIoError(IoCannotCreate);
    return;
  }
  // Non-blocking only to keep a FIFO without a reader from hanging the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  asmFile.fd = fd;
}

bool MayWriteExisting() {
  int probe = open(AsmFileName, O_WRONLY | O_CLOEXEC);
  if (probe < 0) return false;
  close(probe);
  return true;
}

void CreateAsmFile() {
  struct stat old;
  bool exists = lstat(AsmFileName, &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    OpenInPlace();
    return;
  }
  // A file the user may not write is left alone: it counts as one that cannot be created.
  if (exists && !MayWriteExisting()) {
    RecordIoError(IoCannotCreate);
    return;
  }
  std::copy(std::begin(TempNamePattern), std::end(TempNamePattern), asmFile.tempName.begin());
  int fd = mkstemp(asmFile.tempName.data());
  if (fd < 0) {
    if (exists)
      OpenInPlace();
    else
      RecordIoError(IoCannotCreate);
    return;
  }
  asmFile.fd = fd;
  asmFile.writingTemp = true;
  if (!asmFile.exitHookSet) asmFile.exitHookSet = std::atexit(RemoveUnfinishedTemp) == 0;
  mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(fd, mode) != 0) {
    RecordIoError(IoCannotCreate);
    AbandonAsmFile();
  }
}

bool WriteAll(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(asmFile.fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a write that falls short on its second try: disk full, size limit
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the waiting lines. The run tests for errors only at the level indicator and the
// farewell, so a failure found here stops it exactly where a failure of any single line would.
void FlushAsmLines() {
  size_t count = asmFile.buffered;
  asmFile.buffered = 0;
  if (PendingIoError() != 0 || count == 0) return;
  if (asmFile.fd < 0) {
    RecordIoError(IoNotOpen);
    return;
  }
  if (!WriteAll(asmFile.buffer.data(), count)) {
    RecordIoError(IoWriteFault);
    AbandonAsmFile();
  }
}

void WriteAsmLine(std::string_view text) {
  if (PendingIoError() != 0) return;
  if (asmFile.buffered + text.size() + 2 > asmFile.buffer.size()) FlushAsmLines();
  for (char c : text) asmFile.buffer[asmFile.buffered++] = c;
  asmFile.buffer[asmFile.buffered++] = '\r';
  asmFile.buffer[asmFile.buffered++] = '\n';
}

void CloseAsmFile() {
  FlushAsmLines();
  if (asmFile.fd < 0) {
    RecordIoError(IoNotOpen);  // kept only when no failure came first
    return;
  }
  if (PendingIoError() != 0) {
    AbandonAsmFile();
    return;
  }
  // A device or FIFO cannot be synced (EINVAL); there is nothing to flush on those.
  bool flushed = fsync(asmFile.fd) == 0 || errno == EINVAL;
  bool closed = close(asmFile.fd) == 0;
  asmFile.fd = -1;
  if (!flushed || !closed) {
    RecordIoError(IoWriteFault);
    RemoveUnfinishedTemp();
    return;
  }
  if (asmFile.writingTemp && rename(asmFile.tempName.data(), AsmFileName) != 0) {
    RecordIoError(IoCannotCreate);
    RemoveUnfinishedTemp();
    return;
  }
  asmFile.writingTemp = false;
}

Text LabelLine(int16_t level) {
  Text line;
  line.Append("Level");
  line.Append(LevelNumberText(level).View());
  line.Append(':');
  return line;
}

// RowHexTexts as RowToHexText left them.
Text RowLine() {
  Text line;
  line.Append("        .db     $");
  line.Append(RowHexTexts[0].View());
  line.Append(",$");
  line.Append(RowHexTexts[1].View());
  line.Append(",$");
  line.Append(RowHexTexts[2].View());
  return line;
}

}  // namespace

void WriteAsmSource() {
  if (!SaveRequested) return;
  CreateAsmFile();
  for (std::string_view line : HeaderLines) WriteAsmLine(line);
  for (int16_t level = 0; level < LevelCount; ++level) {
    FlushAsmLines();
    LoadLevel(level);
    WriteAsmLine(LabelLine(level).View());
    for (int row = LevelRows; row >= 1; --row) {
      RowToHexText(row);
      ClearScreen();
      WriteAsmLine(RowLine().View());
    }
  }
  WriteAsmLine("");
  WriteAsmLine("        .end");
  CloseAsmFile();
  SetTextColor(ColorWhite);
  SetBackgroundColor(ColorBlack);
  ClearScreen();
}

FixedText<8> LevelNumberText(int16_t level) {
  FixedText<8> text;
  text.Append(static_cast<char>('0' + level / 10));
  text.Append(static_cast<char>('0' + level % 10));
  return text;
}
