// qxlevels' inputs and outputs. A level file goes through the editor's own reader, so that
// qxlevels sees a level set exactly as the editor does, and every file written goes through the
// safe save.
#include "qxlevels/level_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/level_file.h"
#include "files/safe_save.h"
#include "files/ti85_reader.h"
#include "io/io_error.h"
#include "io/write_all.h"
#include "qxlevels/commands.h"

namespace {

SourceFile inputFile;  // large: kept out of the stack

bool IsStandardStream(const char* name) { return std::strcmp(name, StandardStream) == 0; }

int LoadFile(const char* name, SourceFile& file) {
  return LoadSourceFile(IsStandardStream(name) ? "/dev/stdin" : name, file);
}

// One wording for every input that is missing or cannot be read, whatever the command.
void SayCannotRead(const char* name, int error) {
  std::fprintf(stderr, "qxlevels: cannot read %s: %s\n", ShownName(name), std::strerror(error));
}

int CannotRead(const char* name, const SourceFile& file, int error) {
  SayCannotRead(name, error);
  return !file.opened || error == EISDIR ? ExitNoInput : ExitIoError;
}

bool StartsWithSignature(const SourceFile& file) { return file.Text().substr(0, 8) == "**TI85**"; }

// A file that a link program saved fails the editor's header test; import reads it.
void SuggestImport(const char* name, const SourceFile& file) {
  LevelSet ignored;
  Ti85Refusal refusal;
  if (ReadTi85LevelString(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.size, ignored, refusal))
    std::fprintf(stderr, "qxlevels: %s: 'qxlevels import %s' makes a level file of it\n", ShownName(name),
                 IsStandardStream(name) ? "-" : name);
}

LevelSet fileLevels;  // what the editor's reader made of the last level file

// What the editor does with a level file named on its command line, without its screen.
int ReadLevelFileIntoStore(const char* path, const char* name) {
  ClearIoError();
  AssignLevelFile(path);
  if (!OpenLevelFile()) {
    SayCannotRead(name, errno);
    return ExitNoInput;
  }
  ReopenLevelFile();
  bool isLevelSet = PendingIoError() == 0 && CheckLevelFileHeader();
  if (isLevelSet)
    for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(fileLevels, level);
  CloseLevelFile();
  AssignLevelFile(nullptr);
  if (int number = PendingIoError(); number != 0) {
    std::fprintf(stderr, "qxlevels: %s: input/output error %d: %s\n", ShownName(name), number,
                 IoErrorDescription(number));
    return ExitIoError;
  }
  if (!isLevelSet) {
    Complain(name, "That file doesn't seem to be in the proper format!");
    return ExitRefused;
  }
  return ExitDone;
}

// The editor's reader reads by name: a level file that came through a pipe is read from a
// private copy in TMPDIR, made and removed here.
int ReadPipedLevelFile(const SourceFile& file) {
  SavePath copy;
  SaveFailure failure;
  if (!SaveRescueFile("stdin.85S", file.bytes.data(), file.size, copy, failure)) {
    std::fprintf(stderr, "qxlevels: <stdin>: %.*s\n", static_cast<int>(failure.Reason().size()),
                 failure.Reason().data());
    return ExitIoError;
  }
  int status = ReadLevelFileIntoStore(copy.data(), StandardStream);
  unlink(copy.data());
  return status;
}

int ReadSource(const char* name, const SourceFile& file, LevelSet& levels) {
  if (file.tooLarge) {
    std::fprintf(stderr, "qxlevels: %s: larger than %zu bytes, no level source\n", ShownName(name), MaxSourceSize);
    return ExitRefused;
  }
  SourceRefusal refusal;
  if (ReadLevelSource(file.Text(), levels, refusal)) return ExitDone;
  std::fprintf(stderr, "%s:%d:%d: expected %.*s\n", ShownName(name), refusal.line, refusal.column,
               static_cast<int>(refusal.expected.length), refusal.expected.chars.data());
  return ExitRefused;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The output must not be one of the files read: writing it would lose the input.
bool IsAnInput(const char* output, const OutputRules& rules) {
  struct stat target;
  if (stat(output, &target) != 0) return false;
  for (int i = 0; i < rules.inputCount; ++i) {
    const char* input = rules.inputs[i];
    struct stat status;
    if (std::strcmp(input, BuiltInLevels) == 0) continue;
    if (IsStandardStream(input) ? fstat(STDIN_FILENO, &status) == 0 : stat(input, &status) == 0) {
      if (SameFile(status, target)) {
        if (std::strcmp(input, output) == 0)
          std::fprintf(stderr, "qxlevels: %s: is the input itself; nothing written\n", output);
        else
          std::fprintf(stderr, "qxlevels: %s: is the input %s itself; nothing written\n", output, ShownName(input));
        return true;
      }
    }
  }
  return false;
}

int WriteStandardOutput(const void* bytes, size_t size) {
  if (WriteAll(STDOUT_FILENO, bytes, size) || ReaderStoppedEarly()) return ExitDone;
  std::fprintf(stderr, "qxlevels: cannot write standard output: %s\n", std::strerror(errno));
  return ExitIoError;
}

int SaveFailed(const SaveFailure& failure) {
  std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(failure.Reason().size()), failure.Reason().data());
  return failure.number == IoCannotCreate ? ExitCannotCreate : ExitIoError;
}

}  // namespace

void Complain(const char* file, const char* message) { std::fprintf(stderr, "qxlevels: %s: %s\n", ShownName(file), message); }

const char* ShownName(const char* name) { return IsStandardStream(name) ? "<stdin>" : name; }

int ReadSourceSet(const char* name, LevelSet& levels) {
  if (int error = LoadFile(name, inputFile); error != 0) return CannotRead(name, inputFile, error);
  return ReadSource(name, inputFile, levels);
}

int ReadWholeFile(const char* name, SourceFile& file) {
  if (int error = LoadFile(name, file); error != 0) return CannotRead(name, file, error);
  if (file.tooLarge) {
    std::fprintf(stderr, "qxlevels: %s: larger than %zu bytes\n", ShownName(name), MaxSourceSize);
    return ExitRefused;
  }
  return ExitDone;
}

int ReadLevelSet(const char* name, LevelSet& levels) {
  if (std::strcmp(name, BuiltInLevels) == 0) {
    levels = DefaultLevels;
    return ExitDone;
  }
  bool piped = IsStandardStream(name);
  if (int error = LoadFile(name, inputFile); error != 0) return CannotRead(name, inputFile, error);
  if (!StartsWithSignature(inputFile)) return ReadSource(name, inputFile, levels);
  int status = piped ? ReadPipedLevelFile(inputFile) : ReadLevelFileIntoStore(name, name);
  if (status == ExitRefused) SuggestImport(name, inputFile);
  if (status == ExitDone) levels = fileLevels;
  return status;
}

LevelGrid UnpackLevel(const PackedLevel& level) {
  LevelModel model;
  model.LevelStore[0] = level;
  LoadLevel(model, 0);
  return model.EditGrid;
}

bool HasNormalBrick(const PackedLevel& level) { return !IsGridEmpty(UnpackLevel(level)); }

void WarnOfEmptyLevels(const LevelSet& levels) {
  for (int level = 0; level < LevelCount; ++level)
    if (!HasNormalBrick(levels[level]))
      std::fprintf(stderr,
                   "qxlevels: warning: level %d has no normal brick: the editor puts its built-in level %d in "
                   "its place when the level is left\n",
                   level + 1, level + 1);
}

int WriteOutput(const char* output, const void* bytes, size_t size, const OutputRules& rules) {
  if (IsStandardStream(output)) return WriteStandardOutput(bytes, size);
  if (IsAnInput(output, rules)) return ExitCannotCreate;
  static SafeSave save;  // large: kept out of the stack
  SaveFailure failure;
  // The save is the run's last act: once the file is renamed, a signal waits for the exit.
  SaveOptions options{.keepOld = rules.backup, .lastAct = true};
  if (!BeginSafeSave(save, output, failure, options) || !WriteSafeSave(save, bytes, size, failure) ||
      !CommitSafeSave(save, failure))
    return SaveFailed(failure);
  return ExitDone;
}

bool NamesSource(const char* name) {
  std::string_view text(name);
  if (text.size() < 4) return false;
  std::string_view end = text.substr(text.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'a' && (end[2] | 0x20) == 's' && (end[3] | 0x20) == 'm';
}
