// Runs the built qxedit in stream mode in a scratch directory of its own: arguments, keys on
// standard input, and what it printed and ended with. The run is a process of its own, so a file
// size limit or an unprivileged user can be given to it alone.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "files_support.h"

constexpr uid_t Nobody = 65534;

struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  rlim_t fileSizeLimit = RLIM_INFINITY;
  bool unprivileged = false;                // as an ordinary user, also when the tests run as root
  bool outputReaderGone = false;            // standard output is a pipe whose reader has already left
  std::string binary = QX_BINARY;           // or QX_QXLEVELS_BINARY
  std::vector<std::string> environment{};  // NAME=value, over the tests' own
  std::string output{};                     // standard output to this file instead (/dev/full, say)
  std::vector<std::string> wrapper{};       // a command that runs the binary: strace and its options
  int input = -1;                           // standard input from this descriptor, not from the keys
};

// A run started with its keys still to come: `keys` is the writing end of its standard input.
struct RunningBinary {
  pid_t pid = -1;
  int keys = -1;
};

// Waits until the process sits in the system call `number` (a key read, a lock); false after ten
// seconds, or when it has ended.
inline bool WaitUntilInSystemCall(pid_t pid, long number) {
  std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int tries = 0; tries < 10000; ++tries) {
    std::string call = ReadFileBytes(path);
    if (call.empty()) return false;
    if (call.rfind(std::to_string(number) + " ", 0) == 0) return true;
    usleep(1000);
  }
  return false;
}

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
    std::string binary = options.unprivileged ? BinaryForRunner(options.binary) : options.binary;
    pid_t child = fork();
    if (child == 0) RunChild(binary, arguments, options, -1);
    return Wait(child);
  }

  // Starts qxedit with standard input a pipe, for keys (and signals) sent while it runs.
  RunningBinary Start(const std::vector<std::string>& arguments, RunOptions options = {}) {
    std::string binary = options.unprivileged ? BinaryForRunner(options.binary) : options.binary;
    int keys[2];
    if (pipe(keys) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
      close(keys[1]);
      RunChild(binary, arguments, options, keys[0]);
    }
    close(keys[0]);
    return {child, keys[1]};
  }

  // Ends its input and waits for it to end.
  BinaryRun Finish(RunningBinary& running) {
    if (running.keys >= 0) close(running.keys);
    running.keys = -1;
    return Wait(running.pid);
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
  // The build tree may lie in a folder the unprivileged user cannot enter (a checkout under a
  // private temporary directory, say): that user runs a copy kept where it can reach it.
  std::string BinaryForRunner(const std::string& binary) {
    if (geteuid() != 0) return binary;
    std::string copy = io_ + "/" + std::filesystem::path(binary).filename().string();
    // Made once: runs started side by side cannot have it rewritten under them.
    if (std::filesystem::exists(copy)) return copy;
    std::filesystem::copy_file(binary, copy);
    chmod(copy.c_str(), 0755);
    chmod(io_.c_str(), 0755);
    return copy;
  }

  BinaryRun Wait(pid_t child) {
    BinaryRun run;
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    run.out = ReadFileBytes(io_ + "/out");
    run.err = ReadFileBytes(io_ + "/err");
    return run;
  }

  // A run that hangs (a save blocked for good) ends by SIGALRM, status 1014, after 30 seconds.
  [[noreturn]] void RunChild(const std::string& binary, const std::vector<std::string>& arguments,
                             RunOptions options, int in) {
    if (in < 0) in = options.input >= 0 ? options.input : open((io_ + "/in").c_str(), O_RDONLY);
    int out = open(options.output.empty() ? (io_ + "/out").c_str() : options.output.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.outputReaderGone) {
      int gone[2];
      if (pipe(gone) != 0) _exit(125);
      close(gone[0]);
      out = gone[1];
    }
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
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    alarm(30);
    for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& word : options.wrapper) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(124);
  }
};
