// The safe save as a program other than the editor uses it: bytes handed over, or a file written
// by name by a library, a save abandoned or cut short by an exit, and the rescue file.
#include "files/safe_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files_support.h"
#include "io/io_error.h"

namespace {

constexpr uid_t Nobody = 65534;

// Writes `bytes` to the save's temporary file by name, as a library would.
bool WriteByName(const SafeSave& save, const std::string& bytes) {
  const char* path = SafeSaveTempPath(save);
  if (path == nullptr) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Runs `body` in a child process, as nobody when `unprivileged` and the tests run as root; its
// exit status, or -1 when the child could not become nobody.
int InChild(bool unprivileged, const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    if (unprivileged && geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(99);
    std::exit(body());  // through exit, so that exit handlers run
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 99 ? WEXITSTATUS(status) : -1;
}

class SafeSaveTest : public InScratchDirectory {};

TEST_F(SafeSaveTest, BytesOrAFileWrittenByNameReplaceTheTarget) {
  WriteFileBytes("LEVELS.85S", "old");
  SaveFailure failure;
  ASSERT_TRUE(SaveFileSafely("LEVELS.85S", "new bytes", 9, failure)) << failure.Reason();
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), "new bytes");

  SafeSave save;
  ASSERT_TRUE(BeginSafeSave(save, "LEVELS.85S", failure)) << failure.Reason();
  ASSERT_TRUE(WriteByName(save, "by name"));
  ASSERT_TRUE(CommitSafeSave(save, failure)) << failure.Reason();
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), "by name");
  AbandonSafeSave(save);  // after the commit: nothing to undo
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), "by name");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"LEVELS.85S"});
  EXPECT_TRUE(DirectoryNames(rescue_).empty());
}

TEST_F(SafeSaveTest, AnAbandonedSaveOrAnExitBeforeTheCommitLeavesTheOldFile) {
  WriteFileBytes("LEVELS.85S", "old");
  SafeSave save;
  SaveFailure failure;
  ASSERT_TRUE(BeginSafeSave(save, "LEVELS.85S", failure));
  ASSERT_TRUE(WriteSafeSave(save, "new", 3, failure));
  AbandonSafeSave(save);
  AbandonSafeSave(save);
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), "old");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"LEVELS.85S"});

  int status = InChild(false, [] {
    static SafeSave cut;
    SaveFailure ignored;
    if (!BeginSafeSave(cut, "LEVELS.85S", ignored) || !WriteSafeSave(cut, "new", 3, ignored)) return 1;
    return 0;  // exits with the save open
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), "old");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"LEVELS.85S"});
}

// Where the directory takes no new file the save fails as any other: the old file, which the user
// may write, is not written in place, where a crash or a lasting write error would leave it half
// new.
TEST_F(SafeSaveTest, ADirectoryThatTakesNoNewFileRefusesTheSave) {
  std::string old(500, 'o');
  WriteFileBytes("LEVELS.85S", old);
  if (geteuid() == 0) {
    ASSERT_EQ(chown("LEVELS.85S", Nobody, Nobody), 0);
    ASSERT_EQ(chown(directory_.c_str(), Nobody, Nobody), 0);
  }
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  int status = InChild(true, [] {
    static SafeSave save;
    SaveFailure failure;
    if (BeginSafeSave(save, "LEVELS.85S", failure)) return 1;
    if (failure.number != IoCannotCreate) return 2;
    return failure.Reason() == "cannot create LEVELS.85S: Permission denied" ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), old);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"LEVELS.85S"});
}

// Root saving through a shared, sticky directory in which another user has put a link to a
// directory: followed, it would let that user choose where root writes. Every link on the way
// counts, not only the last; a link of the shared directory's owner is followed.
TEST_F(SafeSaveTest, AnotherUsersDirectoryLinkOnTheWayIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to save where another user's link lies";
  ASSERT_EQ(mkdir("shared", 01777), 0);
  ASSERT_EQ(chmod("shared", 01777), 0);
  ASSERT_EQ(mkdir("victim", 0755), 0);
  ASSERT_EQ(symlink((directory_ + "/victim").c_str(), "shared/sub"), 0);
  ASSERT_EQ(lchown("shared/sub", Nobody, Nobody), 0);
  SaveFailure failure;
  for (const char* path : {"shared/sub/LEVELS.85S", "shared/./sub/../sub/LEVELS.85S"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(SaveFileSafely(path, "new", 3, failure));
    EXPECT_EQ(failure.number, IoCannotCreate);
    EXPECT_EQ(failure.Reason(), std::string("cannot create ") + path +
                                    ": the symbolic link shared/sub belongs to neither you nor its directory's owner")
        << failure.Reason();
    EXPECT_TRUE(DirectoryNames("victim").empty());
  }
  // Through a link of the user's own to the shared directory, the same.
  ASSERT_EQ(symlink("shared", "mine"), 0);
  EXPECT_FALSE(SaveFileSafely("mine/sub/LEVELS.85S", "new", 3, failure));
  EXPECT_EQ(failure.Reason(),
            "cannot create mine/sub/LEVELS.85S: the symbolic link shared/sub belongs to neither you nor its "
            "directory's owner");
  EXPECT_TRUE(DirectoryNames("victim").empty());

  ASSERT_EQ(chown("shared", Nobody, Nobody), 0);
  ASSERT_TRUE(SaveFileSafely("mine/sub/LEVELS.85S", "new", 3, failure)) << failure.Reason();
  EXPECT_EQ(ReadFileBytes("victim/LEVELS.85S"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink("shared/sub"));
}

// A file of another user that the user may write, in the user's own directory: replaced, it
// becomes the user's, and the save says so instead of keeping quiet.
TEST_F(SafeSaveTest, AnOwnerThatCannotBeKeptIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to hand the directory to another user";
  WriteFileBytes("LEVELS.85S", "old");
  ASSERT_EQ(chmod("LEVELS.85S", 0666), 0);
  ASSERT_EQ(chown(directory_.c_str(), Nobody, Nobody), 0);
  int status = InChild(true, [] {
    SaveFailure failure;
    ClearIoError();
    if (!SaveFileSafely("LEVELS.85S", "new", 3, failure)) return 1;
    return PendingIoNotice() == "LEVELS.85S is saved, but now belongs to you, not to user 0: Operation not permitted" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes("LEVELS.85S"), "new");
}

TEST_F(SafeSaveTest, ARescueFileIsNamedAfterTheFileAndIsTheUsersAlone) {
  SavePath path;
  SaveFailure failure;
  ASSERT_TRUE(SaveRescueFile("some/dir/QXLEVELS.85S", "levels", 6, path, failure)) << failure.Reason();
  std::string name = std::string(path.data()).substr(rescue_.size() + 1);
  EXPECT_EQ(name.substr(0, 9), "QXLEVELS-");
  EXPECT_EQ(name.substr(15), ".85S");
  EXPECT_EQ(ReadFileBytes(path.data()), "levels");
  struct stat status;
  ASSERT_EQ(stat(path.data(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  setenv("TMPDIR", (directory_ + "/missing").c_str(), 1);
  EXPECT_FALSE(SaveRescueFile("QXLEVELS.ASM", "levels", 6, path, failure));
  EXPECT_EQ(failure.number, IoCannotCreate);
  std::string reason(failure.Reason());
  std::string lead = "cannot create " + directory_ + "/missing/QXLEVELS-";
  std::string tail = ".ASM: No such file or directory";
  EXPECT_EQ(reason.substr(0, lead.size()), lead);
  EXPECT_EQ(reason.size(), lead.size() + 6 + tail.size()) << reason;
  EXPECT_EQ(reason.substr(reason.size() - tail.size()), tail);
}

}  // namespace
