// The TI-85 level file through libtifiles: the library writes by name, into the safe save's
// temporary file, and the safe save puts the finished file in place.
#include "files/ti85_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// ticonv.h, which tifiles.h includes, uses C's `restrict` in its prototypes.
#define restrict __restrict
#include <tifiles.h>
#undef restrict

#include "io/io_error.h"

namespace {

constexpr char VariableName[] = "QXLEVELS";
constexpr uint8_t Ti85String = 0x0C;  // the TI-85's type identifier of a string
// The program that made the file, and the "ZS" in the comment's last three bytes by which the
// shell, and the editor's header test, know a shell file.
constexpr char CommentText[] = "Quibrix levels, packed by qxlevels";
constexpr int CommentSize = 42;

void FillComment(char (&comment)[43]) {
  std::snprintf(comment, sizeof comment, "%-*sZS", CommentSize - 2, CommentText);
}

void LibraryFailure(SaveFailure& failure, const char* path, int error) {
  failure.number = IoWriteFault;
  char* message = nullptr;
  const char* text = "the TI file library failed";
  if (tifiles_error_get(error, &message) == 0 && message != nullptr) text = message;
  std::snprintf(failure.reason.data(), failure.reason.size(), "cannot write %s: %s", path, text);
  // The library's messages run over several lines; the report keeps to one.
  for (char& c : failure.reason)
    if (c == '\n') c = ' ';
  if (message != nullptr) tifiles_error_free(message);
}

void EnsureLibrary() {
  static bool started = (tifiles_library_init(), true);
  (void)started;
}

// Writes under `path`; failures name `shownName`, the file the user asked for.
bool WriteWithLibrary(const char* path, const char* shownName, const LevelSet& levels, SaveFailure& failure) {
  EnsureLibrary();
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  // The variable's data is the string's length word, then its contents.
  VarEntry* entry = tifiles_ve_create_alloc_data(2 + LevelStringSize);
  if (content == nullptr || entry == nullptr) {
    if (entry != nullptr) tifiles_ve_delete(entry);
    if (content != nullptr) tifiles_content_delete_regular(content);
    failure.number = IoWriteFault;
    std::snprintf(failure.reason.data(), failure.reason.size(), "cannot write %s: %s", shownName, std::strerror(ENOMEM));
    return false;
  }
  FillComment(content->comment);
  std::snprintf(entry->name, sizeof entry->name, "%s", VariableName);
  entry->type = Ti85String;
  entry->size = 2 + LevelStringSize;
  entry->data[0] = LevelStringSize & 0xFF;
  entry->data[1] = LevelStringSize >> 8;
  LevelString contents = LevelStringContents(levels);
  std::memcpy(entry->data + 2, contents.data(), contents.size());
  tifiles_content_add_entry(content, entry);  // the content owns the entry from here on
  int error = tifiles_file_write_regular(path, content, nullptr);
  tifiles_content_delete_regular(content);
  if (error != 0) LibraryFailure(failure, shownName, error);
  return error == 0;
}

// The library does not look at the results of its writes: a full disk or a file size limit
// leaves a short file that it reports as written. So the file is read back, and it must be as
// long as its own header says, hold the level string where the reader looks for it, and end in
// the checksum of its data section. Only a plain file can be read back; a device or a pipe, which
// a save writes in place, is taken as written.
bool IsCompleteLevelFile(int fd, const LevelString& contents) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return true;
  constexpr size_t MaxFileSize = 1024;
  std::array<uint8_t, MaxFileSize> file{};
  ssize_t size = pread(fd, file.data(), file.size(), 0);
  if (size < 57 || size == static_cast<ssize_t>(file.size())) return false;
  size_t length = static_cast<size_t>(size);
  size_t dataSection = file[53] | file[54] << 8;
  if (length != 55 + dataSection + 2) return false;
  if (std::memcmp(file.data() + 73, contents.data(), contents.size()) != 0) return false;
  unsigned sum = 0;
  for (size_t i = 55; i < 55 + dataSection; ++i) sum += file[i];
  return (sum & 0xFFFF) == static_cast<unsigned>(file[length - 2] | file[length - 1] << 8);
}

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

bool WriteTi85File(const char* path, const LevelSet& levels, SaveFailure& failure) {
  return WriteWithLibrary(path, path, levels, failure);
}

bool SaveTi85LevelFile(const char* path, const LevelSet& levels, SaveFailure& failure) {
  SafeSave save;
  if (!BeginSafeSave(save, path, failure)) return false;
  if (!WriteWithLibrary(SafeSaveTempPath(save), path, levels, failure)) {
    AbandonSafeSave(save);
    return false;
  }
  if (!IsCompleteLevelFile(SafeSaveDescriptor(save), LevelStringContents(levels))) {
    failure.number = IoWriteFault;
    std::snprintf(failure.reason.data(), failure.reason.size(), "cannot write %s: the file came out short (disk full?)", path);
    AbandonSafeSave(save);
    return false;
  }
  return CommitSafeSave(save, failure);
}
