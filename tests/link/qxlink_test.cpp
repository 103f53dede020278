// qxlink's tests -- qxlink against a simulated TI-85 on the link library's virtual cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// Every case runs in an IPC namespace of its own: the virtual cable lives in System V shared
// memory under fixed keys, so two cases at once would otherwise share one cable. qxlink takes end
// 1 of it, the simulator (ti85_simulator.cpp) end 2. No case opens a real cable or port but the
// one that looks for a USB SilverLink, of which the machine has none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// ticonv.h, which tifiles.h includes, uses C's `restrict` in its prototypes.
#define restrict __restrict
#include <glib.h>
#include <tifiles.h>
#undef restrict

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int CaseTimeout = 2;  // --timeout of the cases that wait for nothing
constexpr long long CaseLimitMs = 20000;  // a process still running then has hung: the case fails

long long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A TI-85 file as the TI file library reads it: its one variable, or an error.
struct LibraryView {
  int error = -1;
  unsigned entries = 0;
  std::string name;
  int type = -1;
  std::string data;
};

void QuietLibrary(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

LibraryView ReadWithLibrary(const fs::path& path) {
  static bool started = (tifiles_library_init(), true);
  (void)started;
  LibraryView view;
  guint handler = g_log_set_handler("tifiles", G_LOG_LEVEL_MASK, QuietLibrary, nullptr);
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  view.error = tifiles_file_read_regular(path.c_str(), content);
  if (view.error == 0) {
    view.entries = content->num_entries;
    if (content->num_entries >= 1) {
      VarEntry* entry = content->entries[0];
      view.name = entry->name;
      view.type = entry->type;
      view.data.assign(reinterpret_cast<const char*>(entry->data), entry->size);
    }
  }
  tifiles_content_delete_regular(content);
  g_log_remove_handler("tifiles", handler);
  return view;
}

// A program started with its standard output and error in pipes.
struct Running {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::string outText, errText;
  int status = -1;  // from waitpid, once it has ended
};

Running Start(const std::vector<std::string>& arguments) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Running running;
  EXPECT_EQ(posix_spawn(&running.pid, argv[0], &actions, nullptr, argv.data(), environ), 0) << argv[0];
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  running.out = out[0];
  running.err = err[0];
  return running;
}

// Reads both pipes until `wanted` shows in one of them (empty: until both end) or the time is up.
bool ReadUntil(Running& running, const std::string& wanted, long long limitMs) {
  long long deadline = NowMs() + limitMs;
  while (running.out >= 0 || running.err >= 0) {
    if (!wanted.empty() && (running.outText.find(wanted) != std::string::npos ||
                            running.errText.find(wanted) != std::string::npos))
      return true;
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd fds[2] = {{running.out, POLLIN, 0}, {running.err, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      int& fd = i == 0 ? running.out : running.err;
      if (got <= 0) {
        close(fd);
        fd = -1;
      } else {
        (i == 0 ? running.outText : running.errText).append(buffer, static_cast<size_t>(got));
      }
    }
  }
  return wanted.empty();
}

// Waits for the end, or ends it at the limit; true when it ended by itself.
bool Finish(Running& running, long long limitMs) {
  bool ended = ReadUntil(running, "", limitMs);
  if (!ended) kill(running.pid, SIGKILL);
  waitpid(running.pid, &running.status, 0);
  for (int fd : {running.out, running.err})
    if (fd >= 0) close(fd);
  running.out = running.err = -1;
  return ended;
}

int ExitStatus(const Running& running) { return WIFEXITED(running.status) ? WEXITSTATUS(running.status) : -1; }

class QxlinkTest : public testing::Test {
 protected:
  void SetUp() override {
    if (unshare(CLONE_NEWIPC) != 0)
      GTEST_SKIP() << "no IPC namespace of its own (unshare --ipc needs root or a user namespace): "
                   << std::strerror(errno);
    // A process that qxlink leaves behind comes to the test, which then sees it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    dir_ = fs::temp_directory_path() / ("qxlink_test." + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }

  void TearDown() override {
    if (dir_.empty()) return;
    if (simulator_.pid > 0) {
      kill(simulator_.pid, SIGKILL);
      Finish(simulator_, CaseLimitMs);
    }
    usleep(200000);  // the death of a forgotten child reaches it
    pid_t stray;
    while ((stray = waitpid(-1, nullptr, WNOHANG)) > 0) ADD_FAILURE() << "a process was left behind: " << stray;
    fs::remove_all(dir_);
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // The simulated TI-85 at end 2 of the cable, once it is open.
  void StartCalculator(const std::vector<std::string>& play) {
    std::vector<std::string> arguments = {QX_SIMULATOR_BINARY, "2"};
    arguments.insert(arguments.end(), play.begin(), play.end());
    simulator_ = Start(arguments);
    ASSERT_TRUE(ReadUntil(simulator_, "ready\n", CaseLimitMs)) << simulator_.errText;
  }

  Running StartQxlink(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {QX_QXLINK_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), {"--cable", "vti:1"});
    return Start(all);
  }

  // qxlink send FILE against a calculator that plays `play`.
  Running Send(const std::string& file, const std::vector<std::string>& play, int timeout = CaseTimeout) {
    StartCalculator(play);
    Running qxlink = StartQxlink({"send", file, "--timeout", std::to_string(timeout)});
    EXPECT_TRUE(Finish(qxlink, CaseLimitMs)) << "qxlink send did not end";
    return qxlink;
  }

  // qxlink receive -o OUTPUT, the calculator sending once qxlink waits (no play: nobody sends).
  Running Receive(const fs::path& output, const std::vector<std::string>& play, int timeout = CaseTimeout) {
    Running qxlink = StartQxlink({"receive", "-o", output.string(), "--timeout", std::to_string(timeout)});
    EXPECT_TRUE(ReadUntil(qxlink, "send QXLEVELS from the calculator's link menu", CaseLimitMs)) << qxlink.errText;
    if (!play.empty()) StartCalculator(play);
    EXPECT_TRUE(Finish(qxlink, CaseLimitMs)) << "qxlink receive did not end";
    return qxlink;
  }

  // The level file qxlevels writes: `qxlevels ARGUMENTS -o OUTPUT`.
  void Qxlevels(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<std::string> all = {QX_QXLEVELS_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), {"-o", output.string()});
    Running qxlevels = Start(all);
    ASSERT_TRUE(Finish(qxlevels, CaseLimitMs));
    ASSERT_EQ(ExitStatus(qxlevels), 0) << qxlevels.errText;
  }

  fs::path dir_;
  Running simulator_;
};

std::string Fixture(const std::string& name) { return std::string(QX_FIXTURES_DIR) + "/" + name; }

// Whatever qxlevels reads, the calculator stores exactly the variable of the level file that
// qxlevels writes for it, as the TI file library reads that file.
TEST_F(QxlinkTest, SendStoresTheVariableQxlevelsWrites) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> qxlevels;  // what writes the same level set's level file
  };
  const Case cases[] = {
      {"the built-in set", "default", {"pick", "default:1-25"}},
      {"a source", std::string(QX_EXPECTED_DIR) + "/edited_distinct.asm",
       {"pack", std::string(QX_EXPECTED_DIR) + "/edited_distinct.asm"}},
      {"a level file", Fixture("valid_distinct.85s"), {"pick", Fixture("valid_distinct.85s") + ":1-25"}},
      {"a file a link program received", Fixture("group_received.85g"),
       {"import", Fixture("group_received.85g")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path stored = Path("stored"), packed = Path("packed.85S");
    fs::remove(stored);
    Qxlevels(c.qxlevels, packed);
    LibraryView expected = ReadWithLibrary(packed);
    ASSERT_EQ(expected.error, 0);
    Running qxlink = Send(c.input, {"receive", stored.string()});
    EXPECT_EQ(ExitStatus(qxlink), 0) << qxlink.errText;
    EXPECT_NE(qxlink.errText.find("put the TI-85 in its link menu's receive mode"), std::string::npos)
        << qxlink.errText;
    EXPECT_NE(qxlink.errText.find("sent QXLEVELS (467 bytes) from " + c.input + " to the TI-85"), std::string::npos)
        << qxlink.errText;
    EXPECT_EQ(ReadFile(stored), expected.data) << "the bytes the calculator stored";
    EXPECT_EQ(qxlink.errText.find("CRITICAL"), std::string::npos) << qxlink.errText;
    kill(simulator_.pid, SIGKILL);
    Finish(simulator_, CaseLimitMs);
    simulator_ = {};
    // The namespace's cable is fresh for each case: the next one gets one of its own.
    ASSERT_EQ(unshare(CLONE_NEWIPC), 0);
  }
}

// What the calculator sends becomes the file import writes of it; the old file stays as OUTPUT~.
TEST_F(QxlinkTest, ReceiveWritesTheFileImportWrites) {
  LibraryView sent = ReadWithLibrary(Fixture("valid_distinct.85s"));
  ASSERT_EQ(sent.error, 0);
  WriteFile(Path("variable"), sent.data);
  fs::path imported = Path("imported.85S"), output = Path("QXLEVELS.85S");
  Qxlevels({"import", Fixture("valid_distinct.85s")}, imported);
  WriteFile(output, "an older file");

  Running qxlink = Receive(output, {"send", Path("variable").string()});
  EXPECT_EQ(ExitStatus(qxlink), 0) << qxlink.errText;
  EXPECT_NE(qxlink.errText.find("received QXLEVELS (469 bytes) from the TI-85 and wrote " + output.string() + "\n"),
            std::string::npos)
      << qxlink.errText;
  EXPECT_EQ(ReadFile(output), ReadFile(imported)) << "the file qxlevels import writes";
  EXPECT_EQ(ReadFile(output.string() + "~"), "an older file");
  // The TI file library reads it as import's file: one string QXLEVELS, its checksum right.
  LibraryView written = ReadWithLibrary(output), importsFile = ReadWithLibrary(imported);
  EXPECT_EQ(written.error, 0);
  EXPECT_EQ(written.entries, 1u);
  EXPECT_EQ(written.name, "QXLEVELS");
  EXPECT_EQ(written.type, 0x0C);
  EXPECT_EQ(written.data, importsFile.data);
  EXPECT_EQ(qxlink.errText.find("CRITICAL"), std::string::npos) << qxlink.errText;
}

// Every way a transfer fails, as the person meets it: its own status, a message that says what
// happened in the calculator's terms, and nothing written.
TEST_F(QxlinkTest, FailuresNameThemselves) {
  LibraryView levels = ReadWithLibrary(Fixture("valid_distinct.85s"));
  ASSERT_EQ(levels.error, 0);
  WriteFile(Path("variable"), levels.data);
  WriteFile(Path("short"), std::string("\x08\x00" "QX Level", 10));
  std::string variable = Path("variable").string(), shortVariable = Path("short").string();
  struct Case {
    bool receive;
    std::vector<std::string> play;  // none: no calculator on the cable's other end
    int status;
    std::string message;
  };
  const Case cases[] = {
      {false, {"silent"}, 75,
       "the TI-85 did not answer within 2 seconds: put the TI-85 in its link menu's receive mode, then send again"},
      {false, {"skip"}, 2, "the TI-85 kept its own QXLEVELS (it skipped the one sent): nothing was stored; send again and overwrite it"},
      {false, {"exit"}, 1, "the transfer was given up on the TI-85 (EXIT): nothing was stored"},
      {false, {"no-room"}, 3, "the TI-85 has no room for QXLEVELS (467 bytes): nothing was stored"},
      {false, {"error"}, 4, "the TI-85 reported a checksum error: QXLEVELS was not stored; send again"},
      {false, {"cut"}, 76, "the transfer was cut halfway: QXLEVELS may not be stored on the TI-85; send again"},
      {true, {}, 75,
       "nothing came from the TI-85 within 2 seconds (send QXLEVELS from the calculator's link menu): nothing "
       "written"},
      {true, {"send-damaged", variable}, 4, "QXLEVELS arrived damaged (its checksum is wrong): nothing written; send it again"},
      {true, {"send-cut", variable}, 76, "the transfer from the TI-85 was cut halfway: nothing written"},
      {true, {"send", variable, "NOTE"}, 65, "NOTE from the TI-85: holds no string QXLEVELS; nothing written"},
      {true, {"send", shortVariable}, 65,
       "QXLEVELS from the TI-85: the string QXLEVELS holds 8 bytes, too few for 25 levels (464); nothing written"},
  };
  for (const Case& c : cases) {
    std::string what = (c.receive ? "receive, " : "send, ") + (c.play.empty() ? "nobody" : c.play[0]);
    SCOPED_TRACE(what);
    // A receive that fails leaves the file it would have replaced as it was.
    fs::path output = Path("QXLEVELS.85S");
    WriteFile(output, "an older file");
    Running qxlink = c.receive ? Receive(output, c.play) : Send("default", c.play);
    EXPECT_EQ(ExitStatus(qxlink), c.status) << qxlink.errText;
    EXPECT_NE(qxlink.errText.find("qxlink: " + c.message + "\n"), std::string::npos) << qxlink.errText;
    EXPECT_EQ(ReadFile(output), "an older file") << "the old file changed";
    EXPECT_FALSE(fs::exists(output.string() + "~")) << "a file was written";
    EXPECT_EQ(qxlink.errText.find("CRITICAL"), std::string::npos) << qxlink.errText;
    if (simulator_.pid > 0) {
      kill(simulator_.pid, SIGKILL);
      Finish(simulator_, CaseLimitMs);
      simulator_ = {};
    }
    ASSERT_EQ(unshare(CLONE_NEWIPC), 0);
  }
}

// No SilverLink on the machine: the cable is named, with what to check.
TEST_F(QxlinkTest, NoCableSaysWhatToCheck) {
  Running qxlink = Start({QX_QXLINK_BINARY, "receive", "-o", Path("QXLEVELS.85S").string(), "--timeout", "2"});
  ASSERT_TRUE(Finish(qxlink, CaseLimitMs));
  EXPECT_EQ(ExitStatus(qxlink), 69) << qxlink.errText;
  EXPECT_NE(qxlink.errText.find("qxlink: cannot open the USB SilverLink cable: "), std::string::npos)
      << qxlink.errText;
  EXPECT_NE(qxlink.errText.find("dialout"), std::string::npos) << qxlink.errText;
  EXPECT_EQ(qxlink.errText.find("CRITICAL"), std::string::npos) << qxlink.errText;
  EXPECT_FALSE(fs::exists(Path("QXLEVELS.85S")));
}

// Ctrl+C while qxlink waits for the calculator ends the run at once, long before its timeout,
// with the cable's process gone and nothing written.
TEST_F(QxlinkTest, InterruptEndsAReceiveAtOnce) {
  fs::path output = Path("QXLEVELS.85S");
  Running qxlink = StartQxlink({"receive", "-o", output.string(), "--timeout", "600"});
  ASSERT_TRUE(ReadUntil(qxlink, "send QXLEVELS from the calculator's link menu", CaseLimitMs)) << qxlink.errText;
  long long sent = NowMs();
  kill(qxlink.pid, SIGINT);
  ASSERT_TRUE(Finish(qxlink, CaseLimitMs)) << "qxlink went on after Ctrl+C";
  EXPECT_LT(NowMs() - sent, 10000) << "not at once";
  EXPECT_EQ(ExitStatus(qxlink), 130) << qxlink.errText;
  EXPECT_NE(qxlink.errText.find("qxlink: interrupted: nothing written\n"), std::string::npos) << qxlink.errText;
  EXPECT_FALSE(fs::exists(output));
}

// A wrong call ends with 64 and a line that names the mistake; a cable that moves no bytes in the
// library (TiEmu, TCP) is not offered. No cable is opened.
TEST(QxlinkCommandLine, WrongCallsNameTheMistake) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{}, "qxlink: missing command"},
      {{"fetch"}, "qxlink: unknown command 'fetch'"},
      {{"send", "a", "b"}, "qxlink: send: extra operand 'b'"},
      {{"send", "-o", "x"}, "qxlink: send: -o is not an option of send"},
      {{"receive", "file"}, "qxlink: receive: extra operand 'file'"},
      {{"receive", "--cable", "tie:1"},
       "qxlink: receive: unknown cable 'tie:1' (usb, grey:N, black:N, parallel:N, vti:N; N 1 to 4)"},
      {{"receive", "--cable", "tcp"},
       "qxlink: receive: unknown cable 'tcp' (usb, grey:N, black:N, parallel:N, vti:N; N 1 to 4)"},
      {{"send", "--cable", "grey"},
       "qxlink: send: unknown cable 'grey' (usb, grey:N, black:N, parallel:N, vti:N; N 1 to 4)"},
      {{"send", "--timeout", "0"}, "qxlink: send: --timeout takes whole seconds, 1 to 3600, not '0'"},
      {{"send", "--timeout", "5s"}, "qxlink: send: --timeout takes whole seconds, 1 to 3600, not '5s'"},
      {{"receive", "-o"}, "qxlink: receive: -o needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {QX_QXLINK_BINARY};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    Running qxlink = Start(arguments);
    ASSERT_TRUE(Finish(qxlink, CaseLimitMs));
    EXPECT_EQ(ExitStatus(qxlink), 64) << c.message;
    EXPECT_EQ(qxlink.errText, c.message + "\nTry 'qxlink --help' for more information.\n");
  }
}

}  // namespace
