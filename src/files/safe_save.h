// The one way this project replaces a file: a save that either happens in full or leaves the old
// file as it was. The new bytes go to a temporary file beside the target, which is flushed to disk
// and renamed over it; a failure anywhere before the rename removes the temporary file.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

// Why a save failed: an IoErrorNumber and a line such as "cannot create QXLEVELS.ASM: Is a
// directory".
struct SaveFailure {
  int number = 0;
  std::array<char, 256> reason{};
  std::string_view Reason() const;
};

// A save in progress. Fixed-size, no allocation. Not to be copied while in progress.
struct SafeSave {
  int fd = -1;
  bool active = false;      // begun, and neither committed nor abandoned
  bool inPlace = false;     // fd is the target itself
  std::array<char, PATH_MAX> target{};  // the file that is replaced
  std::array<char, PATH_MAX> temp{};    // the temporary file beside it
  unsigned mode = 0;                    // permission bits the saved file gets
};

// Starts replacing `path` and makes the temporary file beside it. False on failure, with
// `failure` filled in; nothing is left behind then.
bool BeginSafeSave(SafeSave& save, const char* path, SaveFailure& failure);
// The temporary file's name, for a library that writes by name.
const char* SafeSaveTempPath(const SafeSave& save);
// The temporary file's descriptor.
int SafeSaveDescriptor(const SafeSave& save);
// Appends bytes. A failure abandons the save.
bool WriteSafeSave(SafeSave& save, const void* bytes, size_t count, SaveFailure& failure);
// Flushes the file to disk, gives it its permissions and renames it over the target. A failure
// abandons the save.
bool CommitSafeSave(SafeSave& save, SaveFailure& failure);
// Removes the temporary file. Idempotent; does nothing after a commit.
void AbandonSafeSave(SafeSave& save);
// Begin, write, commit.
bool SaveFileSafely(const char* path, const void* bytes, size_t size, SaveFailure& failure);
