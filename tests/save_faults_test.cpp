// A save under every fault a user meets, through the built program: a full disk, a FIFO where the
// source should be, a reader that has gone, signals, saves at once, another user's links. Whatever
// happens, QXLEVELS.ASM is either the new source in full or byte for byte the old file, and no
// temporary file is left behind.
#include <gtest/gtest.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "binary_support.h"
#include "io/io_error.h"

namespace {

constexpr char AsmName[] = "QXLEVELS.ASM";
constexpr char OldSource[] = "old source\r\n";

std::string DefaultSource() { return ReadFileBytes(ExpectedSourcePath("default_levels.asm")); }

class SaveFaultTest : public EndToEndTest {
 protected:
  void TearDown() override {
#ifdef __linux__
    if (mounted_) {
      std::filesystem::current_path(previous_);
      umount2(directory_.c_str(), MNT_DETACH);
    }
#endif
    EndToEndTest::TearDown();
  }

  // Puts a small file system of its own over the scratch directory (options as for mount -t
  // tmpfs -o). False where mounting is not permitted.
  bool MountSmallDisk(const char* options) {
#ifdef __linux__
    if (mount("tmpfs", directory_.c_str(), "tmpfs", 0, options) != 0) return false;
    mounted_ = true;
    std::filesystem::current_path(directory_);
    return true;
#else
    (void)options;
    return false;
#endif
  }

  // Where the kernel tells which system call a process waits in.
  static bool CanSeeSystemCalls() { return std::filesystem::exists("/proc/self/syscall"); }

  // Fills the disk: empty files until no inode is left, or one file until no block is.
  static void UseUpInodes() {
    for (int i = 0;; ++i) {
      int fd = open(("filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        ASSERT_EQ(errno, ENOSPC);
        return;
      }
      close(fd);
    }
  }
  static void UseUpBlocks() {
    int fd = open("filler", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
  }

  // A read-only directory holding a source the unprivileged runner may write: the one place
  // where a save goes in place.
  void MakeDirectoryReadOnly() {
    GiveScratchToRunner();
    ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  }

  bool mounted_ = false;
};

// The old file stood in the way before: with no inode left for the temporary file the save wrote
// the old file in place and left it half-written. Now nothing changes, and the levels are kept.
TEST_F(SaveFaultTest, NoInodeLeftForTheTemporaryFileLeavesTheOldFileAsItWas) {
  if (!MountSmallDisk("nr_inodes=8,size=1m")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  WriteFileBytes(AsmName, OldSource);
  UseUpInodes();
  std::vector<std::string> before = DirectoryNames(directory_);
  BinaryRun run = Run({}, "q");
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.err, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: No space left on device");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(AsmName), OldSource);
  EXPECT_EQ(DirectoryNames(directory_), before);
}

TEST_F(SaveFaultTest, NoBlockLeftForTheSourceLeavesTheOldFileAsItWas) {
  if (!MountSmallDisk("size=64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  WriteFileBytes(AsmName, OldSource);
  UseUpBlocks();
  std::vector<std::string> before = DirectoryNames(directory_);
  BinaryRun run = Run({}, "q");
  EXPECT_EQ(run.status, IoWriteFault);
  ExpectLevelsKept(run.err, "qxedit: input/output error 101: cannot write QXLEVELS.ASM: No space left on device");
  EXPECT_EQ(ReadFileBytes(AsmName), OldSource);
  EXPECT_EQ(DirectoryNames(directory_), before);
}

// A reader that never reads used to hold the save for ever; one that left killed the program.
// The FIFO is not a file to replace: error 5 at once, and it is never opened.
TEST_F(SaveFaultTest, AFifoWithASlowReaderIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(AsmName, 0666), 0);
  pid_t reader = fork();
  if (reader == 0) {
    int fd = open(AsmName, O_RDONLY);  // waits for a writer that never comes
    if (fd >= 0) _exit(7);             // a writer opened it
    _exit(8);
  }
  BinaryRun run = Run({}, "q");
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.err, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: not a regular file");
  int status = 0;
  EXPECT_EQ(waitpid(reader, &status, WNOHANG), 0) << "the FIFO was opened for writing";
  kill(reader, SIGKILL);
  waitpid(reader, &status, 0);
  EXPECT_EQ(std::filesystem::symlink_status(AsmName).type(), std::filesystem::file_type::fifo);
}

// `printf q | qxedit | true`: the final screen goes nowhere, which is no reason to die of
// SIGPIPE (141) or to end with anything but the save's 2.
TEST_F(SaveFaultTest, AReaderOfTheOutputThatHasGoneChangesNothing) {
  BinaryRun run = Run({}, "q", {.outputReaderGone = true});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "");
  ExpectSameSource(ReadFileBytes(AsmName), DefaultSource());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// With keys from a pipe the break signals end the run as in the terminal: 255, nothing saved.
TEST_F(SaveFaultTest, ABreakSignalInStreamModeEndsTheRunWith255) {
  if (!CanSeeSystemCalls()) GTEST_SKIP() << "no /proc/PID/syscall to see the key wait";
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFileBytes(AsmName, OldSource);
    RunningBinary running = Start({});
    ASSERT_TRUE(WaitUntilInSystemCall(running.pid, SYS_read)) << "the key wait";
    ASSERT_EQ(kill(running.pid, signal), 0);
    BinaryRun run = Finish(running);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(AsmName), OldSource);
    EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
  }
}

// A SIGTERM in the middle of a save: held at the lock of an in-place save until the signal has
// come, the save then writes its first lines over the old file, sees the break at the first
// level indicator, and puts the old content back.
TEST_F(SaveFaultTest, ASignalDuringAnInPlaceSavePutsTheOldContentBack) {
  if (!CanSeeSystemCalls()) GTEST_SKIP() << "no /proc/PID/syscall to see the wait for the lock";
  std::string old(3000, 'o');
  WriteFileBytes(AsmName, old);
  MakeDirectoryReadOnly();
  int lock = open(AsmName, O_RDONLY | O_CLOEXEC);  // the lock must not go with the run
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  RunningBinary running = Start({}, {.unprivileged = true});
  ASSERT_EQ(write(running.keys, "q", 1), 1);
  bool held = WaitUntilInSystemCall(running.pid, SYS_flock);
  EXPECT_TRUE(held) << "the save waits for the lock";
  kill(running.pid, SIGTERM);
  usleep(20000);
  close(lock);
  BinaryRun run = Finish(running);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(AsmName), old);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
  EXPECT_TRUE(DirectoryNames(rescue_).empty());
}

// Before, 9 runs in 200 left a file that mixed both level sets.
TEST_F(SaveFaultTest, InPlaceSavesAtOnceTakeTurns) {
  WriteFileBytes("B.85S", ReadFileBytes(FixturePath("valid_distinct.85s")));
  ASSERT_EQ(Run({}, "q").status, 2);
  std::string first = ReadFileBytes(AsmName);
  ASSERT_EQ(Run({"B.85S"}, "q").status, 2);
  std::string second = ReadFileBytes(AsmName);
  ASSERT_EQ(first.size(), second.size());
  MakeDirectoryReadOnly();
  for (int round = 0; round < 25; ++round) {
    std::vector<RunningBinary> runs;
    for (int i = 0; i < 8; ++i) {
      runs.push_back(i % 2 ? Start({"B.85S"}, {.unprivileged = true}) : Start({}, {.unprivileged = true}));
      ASSERT_EQ(write(runs.back().keys, "q", 1), 1);
    }
    for (RunningBinary& running : runs) EXPECT_EQ(Finish(running).status, 2);
    std::string now = ReadFileBytes(AsmName);
    EXPECT_TRUE(now == first || now == second) << "round " << round << ": a mix of both sets";
  }
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{"B.85S", AsmName}));
}

// In place, a write that falls short puts the old content back, and a file too large to hold in
// memory meanwhile is not written over at all.
TEST_F(SaveFaultTest, AFailedInPlaceSaveLeavesTheOldFileAsItWas) {
  std::string old(300, 'o');
  WriteFileBytes(AsmName, old);
  MakeDirectoryReadOnly();
  RunOptions limited{.fileSizeLimit = 1000, .unprivileged = true};
  BinaryRun shortRun = Run({}, "q", limited);
  EXPECT_EQ(shortRun.status, IoWriteFault);
  ExpectNothingKept(shortRun.err, "qxedit: input/output error 101: cannot write QXLEVELS.ASM: File too large",
                    "File too large");
  EXPECT_EQ(ReadFileBytes(AsmName), old);

  ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
  std::string large(70 * 1024, 'L');
  WriteFileBytes(AsmName, large);
  GiveScratchToRunner();
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  BinaryRun largeRun = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(largeRun.status, IoCannotCreate);
  ExpectLevelsKept(largeRun.err,
                   "qxedit: input/output error 5: cannot create QXLEVELS.ASM: Permission denied, "
                   "and it is too large to write in place");
  EXPECT_EQ(ReadFileBytes(AsmName), large);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// Root saving in a shared, sticky directory where another user has put a link: followed, it
// would let that user overwrite or create any file. Such a link is refused, and the report says
// why; a link of the directory's owner is followed.
TEST_F(SaveFaultTest, AnotherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to save where another user's link lies";
  ASSERT_EQ(chmod(directory_.c_str(), 01777), 0);
  std::string victim = io_ + "/victim";
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    std::filesystem::remove(victim);
    std::filesystem::remove(AsmName);
    for (const auto& entry : std::filesystem::directory_iterator(rescue_)) std::filesystem::remove(entry);
    if (!dangling) WriteFileBytes(victim, OldSource);
    ASSERT_EQ(symlink(victim.c_str(), AsmName), 0);
    ASSERT_EQ(lchown(AsmName, Nobody, Nobody), 0);
    BinaryRun run = Run({}, "q");
    EXPECT_EQ(run.status, IoCannotCreate);
    ExpectLevelsKept(run.err,
                     "qxedit: input/output error 5: cannot create QXLEVELS.ASM: the symbolic link "
                     "QXLEVELS.ASM belongs to neither you nor its directory's owner");
    EXPECT_EQ(std::filesystem::exists(victim), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadFileBytes(victim), OldSource);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(AsmName));
  }

  // Every link of a chain is looked at: the user's own link to another user's is no way round.
  std::filesystem::remove(AsmName);
  WriteFileBytes(victim, OldSource);
  ASSERT_EQ(symlink("hop", AsmName), 0);
  ASSERT_EQ(symlink(victim.c_str(), "hop"), 0);
  ASSERT_EQ(lchown("hop", Nobody, Nobody), 0);
  BinaryRun chain = Run({}, "q");
  EXPECT_EQ(chain.status, IoCannotCreate);
  EXPECT_NE(chain.err.find(": the symbolic link hop belongs to neither you nor its directory's owner; "),
            std::string::npos)
      << chain.err;
  EXPECT_EQ(ReadFileBytes(victim), OldSource);

  ASSERT_EQ(chown(directory_.c_str(), Nobody, Nobody), 0);
  BinaryRun run = Run({}, "q");
  EXPECT_EQ(run.status, 2) << run.err;
  ExpectSameSource(ReadFileBytes(victim), DefaultSource());
}

}  // namespace
