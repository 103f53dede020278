// The one way this project replaces a file: a save that either happens in full or leaves the old
// file exactly as it was.
//
// The new bytes go to a temporary file beside the file they replace, which is flushed to disk,
// given the old file's permission bits (never its set-user-ID, set-group-ID or sticky bits) and,
// where the process may, its owner and group, then renamed over it; the directory is flushed
// after the rename. A failure or an abandoned save before the rename removes the temporary file.
//
// - Only a regular file is replaced. A directory, FIFO, socket or device is refused at once and
//   never opened.
// - A symbolic link stays a link: the file at the end of its chain is replaced, in that file's own
//   directory, and a dangling link gets its file made. A link is followed only when it belongs to
//   the running user or to the owner of the directory that holds it, the rule by which the
//   kernel protects links in shared directories, here applied to every link met on the way,
//   directory links included.
// - A file is never written in place: where the directory refuses the temporary file, the save
//   fails like any other, and the old file is not even opened for writing.
// - Asked to, a save keeps the file it replaces as NAME~ (beside the file at the end of any
//   links) when its bytes differ from the new ones. The old file gets a second, temporary name
//   before the rename and takes NAME~ only after it: NAME is never missing, and an earlier NAME~
//   changes only once the new file is in place; a NAME~ that is a hard link of NAME holds the old
//   bytes already and simply keeps them. A NAME~ that could not be replaced (a directory,
//   another user's file in a sticky directory) fails the save before anything changes.
// - A signal that comes once the rename has begun is held until the directory is flushed: the
//   save is then done, and the run either goes on or, for a save that is the run's last act,
//   ends with the status of a completed save (the signal stays held until the process exits).
#pragma once

#include <sys/types.h>

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

// Why a save failed: an IoErrorNumber and a line such as "cannot create QXLEVELS.ASM: Is a
// directory", the reason of the call that failed, then every file the failure left behind.
struct SaveFailure {
  int number = 0;
  std::array<char, 512> reason{};  // room for the reason and the two files a failure may leave
  std::string_view Reason() const;
};

using SavePath = std::array<char, PATH_MAX>;

struct SaveOptions {
  bool keepOld = false;  // an old file whose bytes differ stays as NAME~
  bool lastAct = false;  // nothing follows the save but the exit: a signal after the rename stays held
};

// A save in progress. Fixed-size, no allocation. Not to be copied while in progress.
struct SafeSave {
  int fd = -1;
  bool active = false;   // begun, and neither committed nor abandoned
  bool flushed = false;  // on disk, waiting for the rename
  bool existed = false;  // the target was there before
  SavePath name{};       // as the caller named it, for the reports
  SavePath target{};     // the file replaced, at the end of any chain of links
  SavePath temp{};       // the temporary file beside it
  SavePath held{};       // the old file's second name until it becomes NAME~; empty when none
  SaveOptions options{};
  std::array<char, 384> ownerNotice{};  // an owner that could not be kept, told once the file is saved
  mode_t oldMode = 0;
  uid_t oldOwner = 0;
  gid_t oldGroup = 0;
};

// Starts replacing `path`: checks the rules above and makes the temporary file beside the final
// target. False on failure, with `failure` filled in; nothing is left behind then.
bool BeginSafeSave(SafeSave& save, const char* path, SaveFailure& failure, SaveOptions options = {});
// The temporary file's name, for a library that writes by name. A save is written either by name
// or through WriteSafeSave, not both.
const char* SafeSaveTempPath(const SafeSave& save);
// Appends bytes. A failure abandons the save.
bool WriteSafeSave(SafeSave& save, const void* bytes, size_t count, SaveFailure& failure);
// Flushes the new content to disk and gives it its permissions and owner, short of the rename.
// CommitSafeSave does this itself; a caller that looks for a break between the two calls it
// first. A failure abandons the save.
bool FlushSafeSave(SafeSave& save, SaveFailure& failure);
// Flush (unless done), keep the old file (if asked), rename over the target, flush the directory.
// A failure abandons the save.
bool CommitSafeSave(SafeSave& save, SaveFailure& failure);
// Removes the temporary file; one that cannot be removed is named in a notice
// (io/io_error.h). Idempotent; does nothing after a commit. A process that exits with
// a save still open abandons it on the way out; one that dies of a signal caught through
// CatchEndingSignals (io/ending_signals.h) removes the file on the way.
void AbandonSafeSave(SafeSave& save);
// Begin, write, commit.
bool SaveFileSafely(const char* path, const void* bytes, size_t size, SaveFailure& failure,
                    SaveOptions options = {});

// Keeps bytes that could not be saved where the user finds them: a new file of the user's own
// (mode 0600) in $TMPDIR, or /tmp when that is not set, named after `name`
// (QXLEVELS.ASM: QXLEVELS-a1b2c3.ASM).
// True with its name in `path`; false, with nothing left behind, when it cannot be written.
bool SaveRescueFile(const char* name, const void* bytes, size_t size, SavePath& path, SaveFailure& failure);
