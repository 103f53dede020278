// The assembler source writer, through quit-and-save in the editor as a user saves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "driver/program.h"
#include "files/asm_writer.h"
#include "files_support.h"
#include "io/io_error.h"
#include "test_support.h"

namespace {

constexpr char AsmName[] = "QXLEVELS.ASM";

struct SaveRun {
  int status;
  TestBackend backend;
};

void RunWithKeys(SaveRun& run, const std::string& keys, std::initializer_list<const char*> arguments = {}) {
  run.backend.QueueKeys(keys);
  run.status = RunProgramWith(run.backend, arguments);
}

void ExpectFarewellShown(const SaveRun& run) {
  EXPECT_TRUE(run.backend.showedFinalScreen);
  EXPECT_EQ(run.backend.report, "");
  EXPECT_EQ(ScreenRowText(5), "Thanks guys! Without your work none of this would be possible!");
}

class AsmWriterTest : public InScratchDirectory {};

TEST_F(AsmWriterTest, SavesTheDefaultSetAsTheExpectedSource) {
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  ExpectFarewellShown(run);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// Level 1 gets a top row of bonus bricks (the block's last line), level 2 a bottom row of
// unbreakable ones (the block's first line), level 3 is emptied and so saved as its default,
// and level 5 of the file, which holds no normal brick but is never shown, is saved as read.
TEST_F(AsmWriterTest, SavesAnEditedSetAsTheExpectedSource) {
  std::string file = FixturePath("valid_distinct.85s");
  SaveRun run;
  RunWithKeys(run, "7=PPPPP5=1H1H1H1H1H1q", {file.c_str()});
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("edited_distinct.asm")));
}

TEST_F(AsmWriterTest, ReplacesALongerFileInFullAndKeepsItsPermissions) {
  WriteFileBytes(AsmName, std::string(20000, 'x'));
  ASSERT_EQ(chmod(AsmName, 0640), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  struct stat status;
  ASSERT_EQ(stat(AsmName, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "QXLEVELS.ASM~"}));
  EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), std::string(20000, 'x'));
}

// A link is the user's way of keeping the source elsewhere. It stays a link, and the file at the
// end of its chain is replaced by a new one made in that file's own directory (a new inode: renamed
// in, never written over), with no temporary file left anywhere. A dangling link gets its file.
TEST_F(AsmWriterTest, ALinkStaysALinkAndItsFileIsReplacedInItsOwnDirectory) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    std::string file;                                        // where the source ends up
  };
  std::string absolute = Path("sources/levels.asm");
  const std::vector<Case> cases = {
      {"relative", {{AsmName, "sources/levels.asm"}}, "sources/levels.asm"},
      {"absolute", {{AsmName, absolute}}, "sources/levels.asm"},
      {"a chain, each step from its own directory",
       {{AsmName, "sources/hop"}, {"sources/hop", "levels.asm"}},
       "sources/levels.asm"},
      {"dangling", {{AsmName, "sources/new.asm"}}, "sources/new.asm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("sources");
    std::filesystem::remove(AsmName);
    ASSERT_EQ(mkdir("sources", 0755), 0);
    WriteFileBytes("sources/levels.asm", std::string(9000, 'x'));
    struct stat before;
    ASSERT_EQ(stat("sources/levels.asm", &before), 0);
    for (const auto& [name, target] : c.links) ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);

    SaveRun run;
    RunWithKeys(run, "q");
    EXPECT_EQ(run.status, 2);
    ExpectSameSource(ReadFileBytes(c.file), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
    for (const auto& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(link.first)) << link.first;
    struct stat after;
    ASSERT_EQ(stat(c.file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "sources"}));
    // The old file is kept beside the file replaced, not beside the link.
    bool replaced = c.file == "sources/levels.asm";
    if (replaced) {
      EXPECT_EQ(ReadFileBytes("sources/levels.asm~"), std::string(9000, 'x'));
    }
    EXPECT_EQ(DirectoryNames("sources").size(), 1 + (c.links.size() > 1) + !replaced + replaced);
  }
}

// Replaced as root, the old file keeps its owner, group and permission bits, but never a
// set-user-ID, set-group-ID or sticky bit: a file of nobody's with mode 6777 must not become
// root's -rwsrwsrwx.
TEST_F(AsmWriterTest, TheOldFileKeepsItsOwnerAndPermissionBitsButNoSpecialBits) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may keep another user's ownership";
  constexpr uid_t Nobody = 65534;
  const std::vector<std::pair<mode_t, mode_t>> modes = {{06777, 0777}, {04755, 0755}, {02640, 0640}, {01604, 0604}};
  for (auto [old, kept] : modes) {
    SCOPED_TRACE(old);
    WriteFileBytes(AsmName, "old source\r\n");
    ASSERT_EQ(chown(AsmName, Nobody, Nobody), 0);
    ASSERT_EQ(chmod(AsmName, old), 0);
    SaveRun run;
    RunWithKeys(run, "q");
    EXPECT_EQ(run.status, 2);
    struct stat status;
    ASSERT_EQ(stat(AsmName, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, kept);
    EXPECT_EQ(status.st_uid, Nobody);
    EXPECT_EQ(status.st_gid, Nobody);
    ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  }
}

TEST_F(AsmWriterTest, ANewFileGetsTheModeTheUmaskAllows) {
  mode_t previous = umask(027);
  SaveRun run;
  RunWithKeys(run, "q");
  umask(previous);
  struct stat status;
  ASSERT_EQ(stat(AsmName, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(AsmWriterTest, EscapeWritesNothing) {
  SaveRun fresh;
  RunWithKeys(fresh, "7\x1B");
  EXPECT_EQ(fresh.status, 0);
  EXPECT_TRUE(DirectoryNames(directory_).empty());

  WriteFileBytes(AsmName, "old source\r\n");
  SaveRun again;
  RunWithKeys(again, "\x1B");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  ExpectFarewellShown(again);
}

// A save's check that calls a plain function, for the tests that watch the points.
class CheckWith final : public SavePointCheck {
 public:
  explicit CheckWith(void (*function)(SavePoint)) : function_(function) {}
  void AtSavePoint(SavePoint point) override { function_(point); }

 private:
  void (*function_)(SavePoint);
};

// Runs one save through the writer with a state of its own, as the program does.
void SaveWith(void (*check)(SavePoint)) {
  CheckWith checkWith(check);
  auto asmFile = std::make_unique<AsmSave>();
  WriteAsmSource(*asmFile, DefaultLevels, checkWith);
}

// The writer draws nothing: the screen the farewell is written on is the one the program cleared.
TEST_F(AsmWriterTest, TheWriterLeavesTheScreenAlone) {
  TestBackend backend;
  StartFresh(backend);
  WriteText(testEditor.console, "untouched");
  ScreenGrid before = ConsoleScreen(testEditor.console);
  uint8_t attribute = ConsoleAttribute(testEditor.console);
  SaveWith([](SavePoint) {});
  EXPECT_EQ(ConsoleScreen(testEditor.console), before);
  EXPECT_EQ(ConsoleAttribute(testEditor.console), attribute);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
}

// --- the save points ------------------------------------------------------------------------

std::vector<SavePoint> pointsMet;
void RecordPoint(SavePoint point) { pointsMet.push_back(point); }

std::vector<SavePoint> SavePointsOfAWholeSave() {
  std::vector<SavePoint> points = {SavePoint::BeforeCreate};
  for (int level = 0; level < LevelCount; ++level) points.push_back(SavePoint::LevelWritten);
  points.push_back(SavePoint::Flushed);
  points.push_back(SavePoint::Saved);
  return points;
}

std::string Names(const std::vector<SavePoint>& points) {
  constexpr const char* names[] = {"BeforeCreate", "LevelWritten", "Flushed", "Failed", "Saved"};
  std::string text;
  for (SavePoint point : points) text += std::string(names[static_cast<int>(point)]) + " ";
  return text;
}

// Each point is a place where the run can end; one left out is a stretch of the save in which a
// break goes unheard.
TEST_F(AsmWriterTest, ASaveMeetsEverySavePointInOrder) {
  ClearIoError();
  pointsMet.clear();
  SaveWith(RecordPoint);
  EXPECT_EQ(Names(pointsMet), Names(SavePointsOfAWholeSave()));
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
}

// A failure is met at the point Failed, before it is recorded and before the rescue file is
// written, so that a break that came meanwhile still ends the run with nothing kept.
TEST_F(AsmWriterTest, AFailureIsMetBeforeItIsRecorded) {
  ASSERT_EQ(mkdir(AsmName, 0755), 0);
  ClearIoError();
  static int pendingAtFailure;
  static std::vector<std::string> rescuesAtFailure;
  static std::string rescueDirectory;
  rescueDirectory = rescue_;
  pointsMet.clear();
  SaveWith([](SavePoint point) {
    if (point == SavePoint::Failed) {
      pendingAtFailure = PendingIoError();
      rescuesAtFailure = DirectoryNames(rescueDirectory);
    }
    RecordPoint(point);
  });
  ASSERT_GE(pointsMet.size(), 2u);
  EXPECT_EQ(Names({pointsMet[0], pointsMet[1]}), Names({SavePoint::BeforeCreate, SavePoint::Failed}));
  EXPECT_EQ(pendingAtFailure, 0);
  EXPECT_TRUE(rescuesAtFailure.empty());
  EXPECT_EQ(PendingIoError(), IoCannotCreate);
  EXPECT_EQ(DirectoryNames(rescue_).size(), 1u);
  ClearIoError();
}

// A run that ends at a point (the program's check does not return then) and undoes the save on
// its way out, as every end of a run does: up to the rename the old file stays and nothing is
// left beside it; from Saved on the new file is in place.
struct EndOfRun {};
size_t endAt;
size_t pointsSeen;

TEST_F(AsmWriterTest, ARunEndedAtAnySavePointLeavesEitherFileWhole) {
  const std::vector<SavePoint> points = SavePointsOfAWholeSave();
  const std::string saved = ReadFileBytes(ExpectedSourcePath("default_levels.asm"));
  for (endAt = 0; endAt < points.size(); ++endAt) {
    SCOPED_TRACE("ended at point " + std::to_string(endAt) + ": " + Names({points[endAt]}));
    WriteFileBytes(AsmName, "old source\r\n");
    ClearIoError();
    pointsSeen = 0;
    auto asmFile = std::make_unique<AsmSave>();
    CheckWith endingAtThePoint([](SavePoint) {
      if (pointsSeen++ == endAt) throw EndOfRun{};
    });
    try {
      WriteAsmSource(*asmFile, DefaultLevels, endingAtThePoint);
      ADD_FAILURE() << "the save went past the point";
    } catch (const EndOfRun&) {
      AbandonAsmSource(*asmFile);
    }
    std::filesystem::remove("QXLEVELS.ASM~");  // the old file, once the new one is in place
    EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
    if (points[endAt] == SavePoint::Saved)
      ExpectSameSource(ReadFileBytes(AsmName), saved);
    else
      EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  }
}

// The run ends before any level is written: the report names the file, the reason and the
// rescue file, and neither the farewell nor a temporary file is left.
TEST_F(AsmWriterTest, ADirectoryInTheWayCannotBeCreated) {
  ASSERT_EQ(mkdir(AsmName, 0755), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, IoCannotCreate);
  ExpectLevelsKept(run.backend.report, "qxedit: input/output error 5: cannot create QXLEVELS.ASM: Is a directory");
  EXPECT_FALSE(run.backend.showedFinalScreen);
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(ScreenRowText(row), "") << "row " << row;
  EXPECT_TRUE(std::filesystem::is_directory(AsmName));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// Only a regular file is replaced: anything else is refused at once and never opened, so that
// neither /dev/null nor a device, FIFO or socket takes the levels for a save.
TEST_F(AsmWriterTest, WhatIsNotARegularFileIsRefusedUntouched) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::filesystem::file_type type;
  };
  const std::vector<Case> cases = {
      {"a link to /dev/full", [] { ASSERT_EQ(symlink("/dev/full", AsmName), 0); }, std::filesystem::file_type::symlink},
      {"a link to /dev/null", [] { ASSERT_EQ(symlink("/dev/null", AsmName), 0); }, std::filesystem::file_type::symlink},
      {"a FIFO without a reader", [] { ASSERT_EQ(mkfifo(AsmName, 0644), 0); }, std::filesystem::file_type::fifo},
      {"a socket",
       [] {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, AsmName);
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
       },
       std::filesystem::file_type::socket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(AsmName);
    for (const auto& entry : std::filesystem::directory_iterator(rescue_)) std::filesystem::remove(entry);
    c.make();
    SaveRun run;
    RunWithKeys(run, "q");
    EXPECT_EQ(run.status, IoCannotCreate);
    ExpectLevelsKept(run.backend.report,
                     "qxedit: input/output error 5: cannot create QXLEVELS.ASM: not a regular file");
    EXPECT_EQ(std::filesystem::symlink_status(AsmName).type(), c.type);
    EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
  }
}

TEST_F(AsmWriterTest, AFileTheUserMayNotWriteStaysUntouched) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file; the end-to-end tests cover it as another user";
  WriteFileBytes(AsmName, "old source\r\n");
  ASSERT_EQ(chmod(AsmName, 0444), 0);
  SaveRun run;
  RunWithKeys(run, "q");
  EXPECT_EQ(run.status, IoCannotCreate);
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// A write that falls short ends the run with the system's reason. The run ends without exit
// handlers (the test backend hands it back), so the half-written temporary file must be gone by
// then, and the old source stays as it was.
TEST_F(AsmWriterTest, AWriteThatFallsShortEndsTheRunAndKeepsTheOldFile) {
  constexpr size_t Limit = 1000;  // inside the level blocks
  WriteFileBytes(AsmName, "old source\r\n");
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{Limit, Limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveRun run;
    RunWithKeys(run, "q");
    std::string line = "status " + std::to_string(run.status) + "\n" + run.backend.report;
    if (write(result[1], line.data(), line.size()) < 0) _exit(1);
    _exit(0);
  }
  close(result[1]);
  std::string line;
  char chunk[256];
  for (ssize_t n; (n = read(result[0], chunk, sizeof chunk)) > 0;) line.append(chunk, static_cast<size_t>(n));
  close(result[0]);
  waitpid(child, nullptr, 0);
  size_t end = line.find('\n');
  EXPECT_EQ(line.substr(0, end), "status 101");
  // The limit holds for the rescue file as well.
  ExpectNothingKept(line.substr(end + 1), "qxedit: input/output error 101: cannot write QXLEVELS.ASM: File too large",
                    "File too large");
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// A break (a signal in a real run) is seen at the next screen write and at each save point.
// Tried at every such moment of a whole run: up to the rename it ends the run with 255, the old
// file as it was and no temporary file; from the rename on the file is saved and the run
// finishes as a save, farewell and 2 (the break came too late to stop anything).
TEST_F(AsmWriterTest, ABreakBeforeTheRenameSavesNothingAndOneAfterItIsTooLate) {
  SaveRun counted;
  RunWithKeys(counted, "q");
  const std::string saved = ReadFileBytes(AsmName);
  const int checks = counted.backend.breakChecks;
  int lastBreaking = 0;
  for (int check = 1; check <= checks + 1; ++check) {
    SCOPED_TRACE(check);
    WriteFileBytes(AsmName, "old source\r\n");
    SaveRun run;
    run.backend.breakAtCheck = check;
    RunWithKeys(run, "q");
    EXPECT_TRUE(DirectoryNames(rescue_).empty());
    if (run.status == BreakStatus) {
      EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
      EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
      EXPECT_FALSE(run.backend.showedFinalScreen);
      EXPECT_EQ(lastBreaking, check - 1) << "a break stopped the run after one that did not";
      lastBreaking = check;
    } else {
      ASSERT_EQ(run.status, SavedStatus);
      EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::string>{AsmName, "QXLEVELS.ASM~"}));
      EXPECT_EQ(ReadFileBytes(AsmName), saved);
      EXPECT_EQ(ReadFileBytes("QXLEVELS.ASM~"), "old source\r\n");
      std::filesystem::remove("QXLEVELS.ASM~");
      ExpectFarewellShown(run);
    }
  }
  // The farewell's seven rows and line ends are the only screen writes after the rename.
  EXPECT_EQ(checks - lastBreaking, 14);
}

// The program's check at each save point: up to the rename a break ends the run, and so does a
// recorded failure; once the file is saved a break no longer does.
// The status the run ended with at the point, or -1 when it went on.
int StatusAt(SavePoint point) {
  try {
    StopAtSavePoint(testEditor.console, point);
    return -1;
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

TEST(SavePoints, TheProgramEndsTheRunAtEachPointBeforeTheRename) {
  for (SavePoint point : {SavePoint::BeforeCreate, SavePoint::LevelWritten, SavePoint::Flushed, SavePoint::Failed}) {
    SCOPED_TRACE(Names({point}));
    TestBackend breaking;
    StartFresh(breaking);
    breaking.breakAtCheck = 1;
    EXPECT_EQ(StatusAt(point), BreakStatus) << "a break went unheard";
    TestBackend failing;
    StartFresh(failing);
    RecordIoError(IoWriteFault);
    EXPECT_EQ(StatusAt(point), IoWriteFault) << "a recorded failure went unheard";
  }
  TestBackend late;
  StartFresh(late);
  late.breakAtCheck = 1;
  StopAtSavePoint(testEditor.console, SavePoint::Saved);
  StopOnBreak(testEditor.console);  // would end the run, were breaks still heard
  EXPECT_FALSE(late.finished);
  ClearIoError();
}

TEST(LevelNumberText, IsTwoDigitsWithALeadingZero) {
  EXPECT_EQ(LevelNumberText(0), "00");
  EXPECT_EQ(LevelNumberText(9), "09");
  EXPECT_EQ(LevelNumberText(10), "10");
  EXPECT_EQ(LevelNumberText(24), "24");
}

}  // namespace
