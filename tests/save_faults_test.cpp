// A save under every fault a user meets, through the built program: a full disk, a FIFO where the
// source should be, a reader that has gone, a directory that takes no new file, signals, calls
// cut short, another user's links. Whatever
// happens, QXLEVELS.ASM is either the new source in full or byte for byte the old file, and no
// temporary file is left behind.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <iostream>
#include <sstream>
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

  // A read-only directory holding a source the unprivileged runner may write: a directory that
  // takes no new file, though the old one could be written over.
  void MakeDirectoryReadOnly() {
    GiveScratchToRunner();
    ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  }

  // strace, whose fault injection makes a system call fail, or a signal come, at a chosen call;
  // false where it is missing or may not trace.
  static bool CanInjectFaults() {
    static bool works = std::system("strace -o /dev/null true > /dev/null 2>&1") == 0;
    return works;
  }

  // A run under strace with these options (-e inject=...); its trace in `trace_`, which the
  // unprivileged runner may write.
  RunOptions UnderStrace(std::vector<std::string> options, bool unprivileged = false) {
    trace_ = io_ + "/trace";
    WriteFileBytes(trace_, "");
    chmod(trace_.c_str(), 0666);
    std::vector<std::string> wrapper = {"strace", "-qq", "-o", trace_};
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    // The leak checker of a sanitizer build cannot work under a tracer.
    return {.unprivileged = unprivileged, .environment = {"ASAN_OPTIONS=detect_leaks=0"}, .wrapper = wrapper};
  }

  // Which close of a run is the save's, counted among its closes: the first after the fsync that
  // flushed the new file (the loader closes files long before).
  int SavesClose() {
    WriteFileBytes(AsmName, OldSource);
    Run({}, "q", UnderStrace({"-e", "trace=fsync,close"}));
    std::istringstream lines(ReadFileBytes(trace_));
    int closes = 0;
    bool flushed = false;
    for (std::string line; std::getline(lines, line);) {
      flushed = flushed || line.rfind("fsync(", 0) == 0;
      if (line.rfind("close(", 0) == 0 && ++closes > 0 && flushed) return closes;
    }
    return 0;
  }

  void ClearRescues() {
    for (const auto& entry : std::filesystem::directory_iterator(rescue_)) std::filesystem::remove(entry);
  }

  bool mounted_ = false;
  std::string trace_;
};

constexpr int KilledBy(int signal) { return 1000 + signal; }  // how a run that died of a signal ends

// With no inode left for the temporary file nothing changes: the old file stays as it was, and
// the levels are kept in a rescue file.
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

// A FIFO is not a file to replace, even with a reader waiting at it: error 5 at once, and it is
// never opened, so neither a reader that never reads nor one that leaves can hold up the save.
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

// A directory that takes no new file, and an old source the user may write: the save fails with
// error 5 and keeps the levels, whatever else comes: a lasting write error on the file, or a
// SIGKILL at any call of the run that opens, writes, looks at or flushes a file. The old file is
// never opened for writing: no write, no change of its attributes, no close after writing.
TEST_F(SaveFaultTest, ADirectoryThatTakesNoNewFileNeverHasTheOldFileOpenedForWriting) {
  std::string old(3000, 'o');
  WriteFileBytes(AsmName, old);
  MakeDirectoryReadOnly();
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, AsmName, IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE), 0);
  const std::string refusal = "qxedit: input/output error 5: cannot create QXLEVELS.ASM: Permission denied";

  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.err, refusal);

  if (CanInjectFaults()) {
    ClearRescues();
    std::string target = directory_ + "/" + AsmName;
    BinaryRun failing = Run({}, "q", UnderStrace({"-P", target, "-e", "trace=write,pwrite64", "-e",
                                                  "inject=write,pwrite64:error=EIO"}, true));
    EXPECT_EQ(failing.status, IoCannotCreate);
    ExpectLevelsKept(failing.err, refusal);

    for (const char* call : {"newfstatat", "faccessat2", "openat", "write", "fsync", "close"}) {
      for (int when = 1; when < 60; ++when) {
        SCOPED_TRACE(std::string("SIGKILL at ") + call + " " + std::to_string(when));
        ClearRescues();
        std::string inject = std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(when);
        BinaryRun killed = Run({}, "q", UnderStrace({"-e", std::string("trace=") + call, "-e", inject}, true));
        if (killed.status == KilledBy(SIGKILL)) continue;
        EXPECT_EQ(killed.status, IoCannotCreate) << killed.err;  // no more such calls: the run ran out
        break;
      }
    }

    // Any other signal that ends the run while the levels go to the rescue file takes that
    // half-written file along: the report that would name it never comes.
    ClearRescues();
    BinaryRun cut = Run({}, "q", UnderStrace({"-e", "trace=fsync", "-e", "inject=fsync:signal=USR1:when=1"}, true));
    EXPECT_EQ(cut.status, KilledBy(SIGUSR1));
    EXPECT_TRUE(DirectoryNames(rescue_).empty());
  } else {
    std::cout << "strace cannot trace here: a lasting write error and SIGKILL at each call not tried\n";
  }
  std::array<char, 4096> events;
  EXPECT_LT(read(watch, events.data(), events.size()), 0) << "the old file was written or changed";
  close(watch);
  EXPECT_EQ(ReadFileBytes(AsmName), old);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// A signal may cut short any call of a save; each one that may be made again is, and a close is
// taken as done (the descriptor is gone by then). The old file is owned by another user, so
// that the save gives it back its owner with fchown.
TEST_F(SaveFaultTest, ACallOfTheSaveCutShortByASignalIsMadeAgain) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace here";
  int savesClose = SavesClose();
  ASSERT_GT(savesClose, 0);
  for (const char* call : {"write", "fchown", "fchmod", "fsync", "rename,renameat,renameat2", "close"}) {
    SCOPED_TRACE(call);
    WriteFileBytes(AsmName, OldSource);
    ASSERT_EQ(chown(AsmName, Nobody, Nobody), 0);
    // The first call of each is the save's, but for close: the loader closes files before it.
    std::string when = std::string(call) == "close" ? std::to_string(savesClose) : "1";
    BinaryRun run = Run({}, "q", UnderStrace({"-e", std::string("trace=") + call, "-e",
                                              std::string("inject=") + call + ":error=EINTR:when=" + when}));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFileBytes(trace_).find("(INJECTED)"), std::string::npos) << "no call was cut short";
    ExpectSameSource(ReadFileBytes(AsmName), DefaultSource());
    struct stat status;
    ASSERT_EQ(stat(AsmName, &status), 0);
    EXPECT_EQ(status.st_uid, Nobody);
    EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "QXLEVELS.ASM~"}));
    EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), OldSource);
    std::filesystem::remove("QXLEVELS.ASM~");
  }
}

// The file is in place once renamed; a directory that will not flush after it is no reason to
// call the save failed, but the user hears of it.
TEST_F(SaveFaultTest, ADirectoryThatWillNotFlushIsNamedAndTheSaveStands) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace here";
  WriteFileBytes(AsmName, OldSource);
  BinaryRun run = Run({}, "q", UnderStrace({"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "qxedit: QXLEVELS.ASM is saved, but its directory . could not be flushed to disk: Input/output error\n");
  ExpectSameSource(ReadFileBytes(AsmName), DefaultSource());
}

// Any signal that ends the process, come while the new source waits in its temporary file: the
// break signals end the run with 255 as the break key does, every other one ends it by that
// signal; in each case the temporary file goes and the old file stays.
TEST_F(SaveFaultTest, EverySignalThatEndsTheRunDuringASaveTakesItsTemporaryFileAlong) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace here";
  const std::vector<std::pair<const char*, int>> signals = {
      {"INT", SIGINT},     {"TERM", SIGTERM},     {"HUP", SIGHUP},   {"QUIT", SIGQUIT},   {"USR1", SIGUSR1},
      {"USR2", SIGUSR2},   {"ALRM", SIGALRM},     {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"XCPU", SIGXCPU},
      {"PWR", SIGPWR},     {"IO", SIGIO},         {"SEGV", SIGSEGV}, {"ABRT", SIGABRT},   {"RTMIN", SIGRTMIN},
      {"RTMAX", SIGRTMAX}};
  for (const auto& [name, number] : signals) {
    SCOPED_TRACE(name);
    WriteFileBytes(AsmName, OldSource);
    // Delivered as the temporary file is flushed: it is full, not yet renamed.
    std::string inject = "inject=fsync:signal=" + std::to_string(number) + ":when=1";
    BinaryRun run = Run({}, "q", UnderStrace({"-e", "trace=fsync", "-e", inject}));
    bool isBreak = number == SIGINT || number == SIGTERM || number == SIGHUP || number == SIGQUIT;
    EXPECT_EQ(run.status, isBreak ? 255 : KilledBy(number)) << run.err;
    EXPECT_EQ(ReadFileBytes(AsmName), OldSource);
    EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
    EXPECT_TRUE(DirectoryNames(rescue_).empty());
  }
}

// qxlevels the same: a signal before the rename takes the temporary file along, and a reader of
// the picture that has gone ends the run quietly with the status it would have had, not a death
// by SIGPIPE.
TEST_F(SaveFaultTest, QxlevelsLeavesNoTemporaryFileAndReportsAClosedPipe) {
  WriteFileBytes("QXLEVELS.ASM", DefaultSource());
  WriteFileBytes("QXLEVELS.85S", "old level file");
  if (CanInjectFaults()) {
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM}) {
      SCOPED_TRACE(strsignal(number));
      RunOptions options =
          UnderStrace({"-e", "trace=fsync", "-e", "inject=fsync:signal=" + std::to_string(number) + ":when=1"});
      options.binary = QX_QXLEVELS_BINARY;
      BinaryRun run = Run({"pack"}, "", options);
      EXPECT_EQ(run.status, KilledBy(number)) << run.err;
      EXPECT_EQ(ReadFileBytes("QXLEVELS.85S"), "old level file");
      EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{"QXLEVELS.85S", "QXLEVELS.ASM"}));
    }
  }
  BinaryRun shown = Run({"show"}, "", {.outputReaderGone = true, .binary = QX_QXLEVELS_BINARY});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err, "");
}
// Yesterday's save survives today's: plain qxedit starts from the built-in levels, and q keeps
// the old QXLEVELS.ASM as QXLEVELS.ASM~. A save of the same bytes keeps the older QXLEVELS.ASM~;
// a save that fails at its rename (an I/O error, a full disk, a used-up quota) leaves both files
// as they were; a QXLEVELS.ASM~ that cannot be replaced fails the save before anything changes.
TEST_F(SaveFaultTest, TheOldSourceIsKeptAsTildeOnlyOnceTheNewOneIsInPlace) {
  WriteFileBytes(AsmName, OldSource);
  BinaryRun run = Run({}, "q");
  ASSERT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "");
  ExpectSameSource(ReadFileBytes(AsmName), DefaultSource());
  EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), OldSource);
  ASSERT_EQ(Run({}, "q").status, 2);
  EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), OldSource) << "an unchanged save pushed the older file out";

  if (CanInjectFaults()) {
    for (const char* error : {"EIO", "ENOSPC", "EDQUOT"}) {
      SCOPED_TRACE(error);
      ClearRescues();
      WriteFileBytes(AsmName, "today\r\n");
      BinaryRun failed = Run({}, "q", UnderStrace({"-e", "trace=rename", "-e",
                                                   std::string("inject=rename:error=") + error + ":when=1"}));
      EXPECT_EQ(failed.status, IoCannotCreate);
      ExpectLevelsKept(failed.err, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: " +
                                       std::string(std::strerror(error == std::string("EIO")      ? EIO
                                                                 : error == std::string("ENOSPC") ? ENOSPC
                                                                                                  : EDQUOT)));
      EXPECT_EQ(ReadFileBytes(AsmName), "today\r\n");
      EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), OldSource);
      EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "QXLEVELS.ASM~"}));
    }
  } else {
    std::cout << "strace cannot trace here: a failing rename not tried\n";
  }

  ClearRescues();
  std::filesystem::remove("QXLEVELS.ASM~");
  ASSERT_EQ(mkdir("QXLEVELS.ASM~", 0755), 0);
  WriteFileBytes(AsmName, "today\r\n");
  BinaryRun refused = Run({}, "q");
  EXPECT_EQ(refused.status, IoCannotCreate);
  ExpectLevelsKept(refused.err,
                   "qxedit: input/output error 5: cannot keep the old QXLEVELS.ASM as QXLEVELS.ASM~: Is a directory");
  EXPECT_EQ(refused.err.find("saved"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(AsmName), "today\r\n");
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "QXLEVELS.ASM~"}));
}

// A break signal while the directory is flushed after the rename comes too late to stop the
// save: the run finishes as a save, farewell and 2, with the old file kept.
TEST_F(SaveFaultTest, ABreakSignalAtTheDirectoryFlushComesTooLate) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace here";
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    std::filesystem::remove("QXLEVELS.ASM~");
    WriteFileBytes(AsmName, OldSource);
    std::string inject = "inject=fsync:signal=" + std::to_string(number) + ":when=2";
    BinaryRun run = Run({}, "q", UnderStrace({"-e", "trace=fsync", "-e", inject}));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Thanks guys!"), std::string::npos);
    ExpectSameSource(ReadFileBytes(AsmName), DefaultSource());
    EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), OldSource);
  }
}

class QxlevelsSaveFaultTest : public SaveFaultTest {
 protected:
  static constexpr char Output[] = "QXLEVELS.85S";
  static constexpr char Backup[] = "QXLEVELS.85S~";

  // A source to pack, an old output and an older backup.
  void MakeGenerations() {
    WriteFileBytes(AsmName, DefaultSource());
    WriteFileBytes(Output, "yesterday's level file");
    WriteFileBytes(Backup, "the day before's");
  }
  BinaryRun Pack(RunOptions options = {}) {
    options.binary = QX_QXLEVELS_BINARY;
    return Run({"pack"}, "", options);
  }
  void ExpectGenerationsKept() {
    EXPECT_EQ(ReadFileBytes(Output), "yesterday's level file");
    EXPECT_EQ(ReadFileBytes(Backup), "the day before's");
  }
  void ExpectSaved() {
    EXPECT_EQ(ReadFileBytes(Output).substr(0, 8), "**TI85**");
    EXPECT_EQ(ReadFileBytes(Backup), "yesterday's level file");
  }
  std::vector<std::string> AllThree() const { return {Output, Backup, AsmName}; }
};

// A save that fails at its rename leaves the old output and the older backup; a call cut short
// by a signal is made again, the link that holds the old file and the rename to OUTPUT~ among
// them; a temporary file that cannot be removed is named.
TEST_F(QxlevelsSaveFaultTest, AFailedSaveLeavesBothGenerationsAndACutCallIsMadeAgain) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace here";
  for (const auto& [error, number] : std::vector<std::pair<const char*, int>>{{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}}) {
    SCOPED_TRACE(error);
    MakeGenerations();
    BinaryRun run = Pack(UnderStrace({"-e", "trace=rename", "-e", std::string("inject=rename:error=") + error + ":when=1"}));
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(run.err, std::string("qxlevels: cannot create QXLEVELS.85S: ") + std::strerror(number) + "\n");
    ExpectGenerationsKept();
    EXPECT_EQ(DirectoryNames(directory_), AllThree());
  }

  // The save's own calls, which the loader makes none of: the first rename puts the new file in
  // place, the second the old one at OUTPUT~; the first fsync flushes the file, the second its
  // directory; the unlink frees the name the link then gives the old file.
  const std::vector<std::pair<const char*, const char*>> cuts = {
      {"unlink", "1"}, {"link", "1"}, {"rename", "1"}, {"rename", "2"}, {"fsync", "1"}, {"fsync", "2"}, {"fchmod", "1"}};
  for (const auto& [call, when] : cuts) {
    SCOPED_TRACE(std::string(call) + " " + when);
    MakeGenerations();
    BinaryRun run = Pack(UnderStrace({"-e", std::string("trace=") + call, "-e",
                                      std::string("inject=") + call + ":error=EINTR:when=" + when}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFileBytes(trace_).find("(INJECTED)"), std::string::npos) << "no call was cut short";
    ExpectSaved();
    EXPECT_EQ(DirectoryNames(directory_), AllThree());
  }

  // Where the file system has no hard links (vfat, some network file systems), the old file is
  // copied to its second name instead: OUTPUT~ holds its bytes and permission bits all the same.
  for (const char* error : {"EPERM", "EXDEV", "EOPNOTSUPP"}) {
    SCOPED_TRACE(error);
    MakeGenerations();
    ASSERT_EQ(chmod(Output, 0640), 0);
    BinaryRun run = Pack(UnderStrace({"-e", "trace=link", "-e", std::string("inject=link:error=") + error}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFileBytes(trace_).find("(INJECTED)"), std::string::npos);
    ExpectSaved();
    struct stat kept;
    ASSERT_EQ(stat(Backup, &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_EQ(DirectoryNames(directory_), AllThree());
  }

  // Where no file can be removed, both the new file's temporary name and the old file's second
  // name stay, and the report names each: after a failed rename, and after a backup refused at
  // the unlink that frees the second name for the link.
  const std::vector<std::pair<std::vector<std::string>, std::string>> stuckCases = {
      {{"inject=rename:error=EIO:when=1", "inject=unlink:error=EBUSY:when=2+"},
       "cannot create QXLEVELS.85S: Input/output error"},
      {{"inject=unlink:error=EBUSY"}, "cannot keep the old QXLEVELS.85S as QXLEVELS.85S~: Device or resource busy"}};
  for (const auto& [injections, reason] : stuckCases) {
    SCOPED_TRACE(reason);
    MakeGenerations();
    std::vector<std::string> options = {"-e", "trace=rename,unlink"};
    for (const std::string& injection : injections) options.insert(options.end(), {"-e", injection});
    BinaryRun stuck = Pack(UnderStrace(options));
    EXPECT_EQ(stuck.status, 73);
    ExpectGenerationsKept();
    std::vector<std::string> left;
    for (const std::string& name : DirectoryNames(directory_))
      if (name != Output && name != Backup && name != AsmName) left.push_back(name);
    ASSERT_EQ(left.size(), 2u) << stuck.err;
    // Sorted, the new file's temporary name (QXLEVELS.85S.) comes before the old one's (QXLEVELS.85S~.).
    EXPECT_EQ(stuck.err, "qxlevels: " + reason + "; the temporary file " + left[0] +
                             " could not be removed: Device or resource busy; nor " + left[1] +
                             ": Device or resource busy\n");
    for (const std::string& name : left) std::filesystem::remove(name);
  }

  // Where the link is refused and the copy that stands in for it fails, the reason is the copy's.
  const std::vector<std::tuple<const char*, const char*, int>> copyCases = {
      {"inject=link:error=EPERM", "inject=fsync:error=EIO:when=2", EIO},
      {"inject=link:error=EXDEV", "inject=fchmod:error=EPERM:when=2", EPERM}};
  for (const auto& [link, copy, number] : copyCases) {
    SCOPED_TRACE(copy);
    MakeGenerations();
    BinaryRun refused = Pack(UnderStrace({"-e", "trace=link,fsync,fchmod", "-e", link, "-e", copy}));
    EXPECT_EQ(refused.status, 73);
    EXPECT_EQ(refused.err, std::string("qxlevels: cannot keep the old QXLEVELS.85S as QXLEVELS.85S~: ") +
                               std::strerror(number) + "\n");
    ExpectGenerationsKept();
    EXPECT_EQ(DirectoryNames(directory_), AllThree());
  }
}

// A NAME~ that is a hard link of NAME (after `ln -f NAME~ NAME`): both programs' saves leave NAME
// new and NAME~ with the bytes before the save, and nothing else.
TEST_F(QxlevelsSaveFaultTest, ABackupThatIsAHardLinkOfTheFileKeepsTheOldBytesAndLeavesNothingElse) {
  struct Program {
    std::string target;
    std::function<BinaryRun()> save;
    int status;
  };
  const Program programs[] = {{AsmName, [&] { return Run({}, "q"); }, 2}, {Output, [&] { return Pack(); }, 0}};
  for (const Program& program : programs) {
    SCOPED_TRACE(program.target);
    MakeGenerations();
    std::string backup = program.target + "~";
    if (program.target == AsmName) WriteFileBytes(AsmName, OldSource);  // else the save changes nothing
    std::string old = ReadFileBytes(program.target);
    std::filesystem::remove(backup);
    ASSERT_EQ(link(program.target.c_str(), backup.c_str()), 0);
    std::vector<std::string> names = DirectoryNames(directory_);
    BinaryRun run = program.save();
    EXPECT_EQ(run.status, program.status) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFileBytes(program.target), old);
    EXPECT_EQ(ReadFileBytes(backup), old);
    EXPECT_EQ(DirectoryNames(directory_), names);
    std::filesystem::remove(backup);
  }
}

// A backup that cannot be made ends the save before it, with the reason and no word of a save:
// OUTPUT~ a directory, or another user's file in a sticky directory.
TEST_F(QxlevelsSaveFaultTest, ABackupThatCannotBeMadeEndsTheSaveBeforeAnythingChanges) {
  MakeGenerations();
  std::filesystem::remove(Backup);
  ASSERT_EQ(mkdir(Backup, 0755), 0);
  BinaryRun run = Pack();
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(run.err, "qxlevels: cannot keep the old QXLEVELS.85S as QXLEVELS.85S~: Is a directory\n");
  EXPECT_EQ(ReadFileBytes(Output), "yesterday's level file");
  EXPECT_EQ(DirectoryNames(directory_), AllThree());
  std::filesystem::remove(Backup);

  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give OUTPUT~ to another user";
  MakeGenerations();
  ASSERT_EQ(chmod(directory_.c_str(), 01777), 0);
  // The runner's own, but of a group it is not in: the new file could not keep that group, which
  // it must not say of a save that did not happen.
  ASSERT_EQ(chown(Output, Nobody, 0), 0);
  ASSERT_EQ(chown(AsmName, Nobody, Nobody), 0);  // the backup stays root's
  BinaryRun sticky = Pack({.unprivileged = true});
  EXPECT_EQ(sticky.status, 73);
  EXPECT_EQ(sticky.err, "qxlevels: cannot keep the old QXLEVELS.85S as QXLEVELS.85S~: Operation not permitted\n");
  ExpectGenerationsKept();
  EXPECT_EQ(DirectoryNames(directory_), AllThree());
}

// SIGTERM while the directory is flushed, after the rename: the save finishes and the run ends
// with 0, the new file in place and the old one kept. Before the rename (as the old file gets its
// second name) the run ends by the signal and both generations stay.
TEST_F(QxlevelsSaveFaultTest, ASignalAfterTheRenameLetsTheSaveFinish) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace here";
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    MakeGenerations();
    std::string signal = std::to_string(number);
    // The second fsync is the directory's.
    BinaryRun late = Pack(UnderStrace({"-e", "trace=fsync", "-e", "inject=fsync:signal=" + signal + ":when=2"}));
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_EQ(late.err, "");
    // Held, the signal shows in no trace: that the directory's flush was reached is what shows.
    std::string trace = ReadFileBytes(trace_);
    EXPECT_NE(trace.find("fsync(", trace.find("fsync(") + 1), std::string::npos) << trace;
    ExpectSaved();
    EXPECT_EQ(DirectoryNames(directory_), AllThree());

    MakeGenerations();
    BinaryRun early = Pack(UnderStrace({"-e", "trace=link", "-e", "inject=link:signal=" + signal + ":when=1"}));
    EXPECT_EQ(early.status, KilledBy(number)) << early.err;
    ExpectGenerationsKept();
    EXPECT_EQ(DirectoryNames(directory_), AllThree());
  }
}

// SIGTERM at any moment of a real run, as a user's kill meets it: either the run ended by the
// signal and both generations stand as they were, or it ended with 0 and the save is whole with
// the old file kept; never the new file in place under a run that says it was ended, and never a
// temporary file left.
TEST_F(QxlevelsSaveFaultTest, ASigtermAtAnyMomentEndsTheRunOneWayOrTheOther) {
  int ended = 0, saved = 0;
  for (int attempt = 0; attempt < 300; ++attempt) {
    SCOPED_TRACE(attempt);
    MakeGenerations();
    RunningBinary running = Start({"pack"}, {.binary = QX_QXLEVELS_BINARY});
    usleep(static_cast<useconds_t>(attempt * 37 % 4000));
    kill(running.pid, SIGTERM);
    BinaryRun run = Finish(running);
    if (run.status == KilledBy(SIGTERM)) {
      ++ended;
      ExpectGenerationsKept();
    } else {
      ++saved;
      ASSERT_EQ(run.status, 0) << run.err;
      ExpectSaved();
    }
    ASSERT_EQ(DirectoryNames(directory_), AllThree());
  }
  std::cout << ended << " runs ended by SIGTERM, " << saved << " saved\n";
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
