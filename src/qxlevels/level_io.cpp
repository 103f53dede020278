// qxlevels' inputs and outputs. Each input is read by the one level-set reader, a level file by
// the editor's own rules, so that qxlevels sees a level set exactly as the editor does. Every
// file written goes through the safe save.
#include "qxlevels/level_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/level_formats.h"
#include "files/level_set_reader.h"
#include "files/safe_save.h"
#include "io/io_error.h"
#include "io/write_all.h"
#include "qxlevels/commands.h"

namespace {

bool IsStandardStream(const char* name) { return std::strcmp(name, StandardStream) == 0; }

// The reader's words on standard error, and the exit status they mean.
int Reported(const LevelSetReading& reading) {
  if (reading.complaint.length > 0)
    std::fprintf(stderr, reading.complaintIsPlace ? "%.*s\n" : "qxlevels: %.*s\n",
                 static_cast<int>(reading.complaint.length), reading.complaint.chars.data());
  if (reading.remark.length > 0)
    std::fprintf(stderr, "qxlevels: %.*s\n", static_cast<int>(reading.remark.length), reading.remark.chars.data());
  switch (reading.verdict) {
    case ReadVerdict::Taken: return ExitDone;
    case ReadVerdict::Missing: return ExitNoInput;
    case ReadVerdict::ReadFailed: return ExitIoError;
    case ReadVerdict::Refused: break;
  }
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

void Complain(const char* file, std::string_view message) {
  std::fprintf(stderr, "qxlevels: %s: %.*s\n", ShownName(file), static_cast<int>(message.size()), message.data());
}

const char* ShownName(const char* name) { return ShownFileName(name, Accepting::AnyLevelSet); }

int ReadLevelSetAs(formats::Format format, const char* name, LevelSet& levels) {
  return Reported(ReadNamedLevelSet({name, Accepting::OneFormat, format}, levels));
}

int ReadLevelSet(const char* name, LevelSet& levels) {
  return Reported(ReadNamedLevelSet({name, Accepting::AnyLevelSet}, levels));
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
  SaveFailure failure;
  // The save is the run's last act: once the file is renamed, a signal waits for the exit.
  SaveOptions options{.keepOld = rules.backup, .lastAct = true};
  return SaveFileSafely(output, bytes, size, failure, options) ? ExitDone : SaveFailed(failure);
}

int WriteLevelSet(formats::Format format, const LevelSet& levels, const char* output, const OutputRules& rules) {
  auto file = std::make_unique<formats::FileBytes>();  // large: kept out of the stack
  formats::Write(format, levels, *file);
  return WriteOutput(output, file->bytes.data(), file->size, rules);
}
