// The built program in stream mode, as a script or a user at a shell runs it: level file in, keys
// on standard input, QXLEVELS.ASM and the exit status out. Faults that need a process of their
// own (a file size limit, an unprivileged user when the tests run as root) are tried here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "files_support.h"

namespace {

constexpr char AsmName[] = "QXLEVELS.ASM";
constexpr uid_t Nobody = 65534;

struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  rlim_t fileSizeLimit = RLIM_INFINITY;
  bool unprivileged = false;  // as an ordinary user, also when the tests run as root
};

class EndToEndTest : public InScratchDirectory {
 protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    char pattern[] = "/tmp/qxedit-io-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    io_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(io_, ignored);
    InScratchDirectory::TearDown();
  }

  // Runs qxedit in the scratch directory with `keys` as standard input.
  BinaryRun Run(const std::vector<std::string>& arguments, const std::string& keys, RunOptions options = {}) {
    WriteFileBytes(io_ + "/in", keys);
    pid_t child = fork();
    if (child == 0) RunChild(arguments, options);
    BinaryRun run;
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    run.out = ReadFileBytes(io_ + "/out");
    run.err = ReadFileBytes(io_ + "/err");
    return run;
  }

  // Hands the scratch directory to the unprivileged user, so that its permission bits decide.
  void GiveScratchToRunner() {
    if (geteuid() != 0) return;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
      ASSERT_EQ(lchown(entry.path().c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chown(directory_.c_str(), Nobody, Nobody), 0);
  }

  std::string io_;

 private:
  [[noreturn]] void RunChild(const std::vector<std::string>& arguments, RunOptions options) {
    int in = open((io_ + "/in").c_str(), O_RDONLY);
    int out = open((io_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(120);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    if (options.fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
      _exit(122);
    if (chdir(directory_.c_str()) != 0) _exit(123);
    std::vector<char*> argv{const_cast<char*>(QX_BINARY)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(QX_BINARY, argv.data());
    _exit(124);
  }
};

// The edit of the edited expected source: see asm_writer_test.cpp.
constexpr char EditKeys[] = "7=PPPPP5=1H1H1H1H1H1q";

TEST_F(EndToEndTest, ALevelFileTurnsIntoSourceFromAScript) {
  BinaryRun run = Run({FixturePath("valid_distinct.85s")}, EditKeys);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Thanks for using this program."), std::string::npos) << run.out;
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("edited_distinct.asm")));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(EndToEndTest, AMissingLevelFileIsReportedOnTheFinalScreen) {
  BinaryRun run = Run({"NOSUCH.85S"}, "q");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "That file doesn't seem to exist!\n");
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

// The limit lets the first lines through and stops a later one halfway.
TEST_F(EndToEndTest, AFileSizeLimitIsAWriteFaultThatKeepsTheOldFile) {
  WriteFileBytes(AsmName, "old source\r\n");
  RunOptions options;
  options.fileSizeLimit = 1000;
  BinaryRun run = Run({}, "q", options);
  EXPECT_EQ(run.status, IoWriteFault);
  EXPECT_EQ(run.err, "qxedit: input/output error 101: write fault or disk full\n");
  EXPECT_EQ(run.out, "") << "the farewell is not shown";
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(EndToEndTest, AReadOnlySourceStaysUntouched) {
  WriteFileBytes(AsmName, "old source\r\n");
  ASSERT_EQ(chmod(AsmName, 0444), 0);
  GiveScratchToRunner();
  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, IoCannotCreate);
  EXPECT_EQ(run.err, "qxedit: input/output error 5: cannot create file\n");
  EXPECT_EQ(ReadFileBytes(AsmName), "old source\r\n");
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

// Where no new file may be made, the writable source is written in place, as before.
TEST_F(EndToEndTest, AReadOnlyDirectoryStillTakesAWritableSource) {
  WriteFileBytes(AsmName, std::string(9000, 'x'));
  GiveScratchToRunner();
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, 2);
  ExpectSameSource(ReadFileBytes(AsmName), ReadFileBytes(ExpectedSourcePath("default_levels.asm")));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{AsmName});
}

TEST_F(EndToEndTest, AReadOnlyDirectoryWithoutASourceCannotTakeOne) {
  GiveScratchToRunner();
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  BinaryRun run = Run({}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, IoCannotCreate);
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

TEST_F(EndToEndTest, ALevelFileTheUserMayNotReadCannotBeOpened) {
  WriteFileBytes("LEVELS.85S", ReadFileBytes(FixturePath("valid_default.85s")));
  ASSERT_EQ(chmod("LEVELS.85S", 0200), 0);
  GiveScratchToRunner();
  BinaryRun run = Run({"LEVELS.85S"}, "q", {.unprivileged = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "That file doesn't seem to exist!\n");
}

}  // namespace
