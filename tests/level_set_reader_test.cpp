// The one reader of a named level set, as each program asks it: what it takes, and every refusal
// in the words the programs print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/level_formats.h"
#include "files/level_set_reader.h"
#include "files_support.h"
#include "io/io_error.h"
#include "qxlevels_support.h"

namespace {

using formats::Format;

// Every file name in the test is relative, so the cases rely on the base fixture for a directory
// where these files, and no others, are found.
class LevelSetReaderTest : public InScratchDirectory {
 protected:
  void TearDown() override {
    // The pending error is program-wide state that outlasts a read. Clearing it here keeps a fault
    // provoked by the last case from reaching the next test.
    ClearIoError();
    InScratchDirectory::TearDown();
  }
};

// The bytes are copied into the returned string, since `file` ends with the function.
std::string Written(Format format, const LevelSet& levels) {
  formats::FileBytes file;
  formats::Write(format, levels, file);
  return std::string(file.View());
}

// A link file whose comment is not the one qxlevels writes: only a request for Ti85LinkFile takes
// it, while the other two kinds of request refuse it.
std::string ReceivedFile(const LevelSet& levels) {
  Ti85LevelFile file;
  file.comment = "Single file received by a link program    ";  // 42 bytes, no "ZS"
  file.levelData = Ti85LevelFile::FileOrder(levels);
  return file.Bytes();
}

// Indexed by the numeric value of Accepting when a case is traced, so the order here must follow
// that enum.
constexpr const char* Takers[] = {"the editor", "qxlevels show", "qxlevels pack or import"};
constexpr char NotLevelSet[] = "That file doesn't seem to be in the proper format!";

TEST_F(LevelSetReaderTest, EachProgramTakesItsFilesAndWordsEveryRefusalOnce) {
  const LevelSet levels = RandomLevels(31);
  const std::string save = Written(Format::AsmSource, levels);
  // The source from its first label on, without the head of a save. If the label were not found,
  // substr would throw and end the test.
  const std::string body = save.substr(save.find("Level00:"));
  std::string spoilt = save;
  // Seven characters replace eight and no line is added, so the fault stays at the first column of
  // the label's own line, the 48:1 of the expected complaints.
  spoilt.replace(spoilt.find("Level03:"), 8, "Level3:");
  const std::string received = ReceivedFile(levels);
  WriteFileBytes("LEVELS.85S", Written(Format::Ti85LevelFile, levels));
  WriteFileBytes("SAVE.ASM", save);
  // The signature counts at the first byte only: a comment that holds it is a source's comment.
  WriteFileBytes("COMMENTED.ASM", "; **TI85** levels for the calculator\r\n" + body);
  // The insertion works on a copy, as `save` is used again below. The head of the save stays in
  // front of the comment here, unlike in COMMENTED.ASM.
  WriteFileBytes("COMMENTED_SAVE.ASM", std::string(save).insert(save.find("Level00:"), "; **TI85**\r\n"));
  WriteFileBytes("HAND.ASM", body);
  WriteFileBytes("SPOILT.ASM", spoilt);
  // The filler alone is 307200 bytes, past the cap of 262144 whatever the length of the save.
  WriteFileBytes("LARGE.ASM", save + std::string(300 * 1024, ';'));
  WriteFileBytes("RECEIVED.85S", received);
  // Seven bytes and one byte check the plural and the singular wording of the warning.
  WriteFileBytes("TRAILING.85S", received + std::string(7, '\0'));
  WriteFileBytes("TRAILING1.85S", received + std::string(1, '\0'));
  WriteFileBytes("LARGE.85S", received + std::string(300 * 1024, '\0'));
  // The test must stop if this fails: the editor words a folder and a missing file alike, so its
  // case would pass without the folder.
  ASSERT_EQ(mkdir("folder", 0755), 0);

  constexpr Accepting Editor = Accepting::WhatTheEditorOpens;
  constexpr Accepting Any = Accepting::AnyLevelSet;
  constexpr Accepting One = Accepting::OneFormat;
  struct Case {
    // The rows for OneFormat also name the format; the others leave it out.
    LevelSetRequest request;
    ReadVerdict verdict;
    std::string reason;
    // The reason with the file named in front. It stays empty for the editor when the reason is
    // already a whole sentence for the user.
    std::string complaint;
    // Can accompany a success (ignored trailing bytes) as well as a refusal (the import hint).
    std::string remark;
    bool place = false;
  };
  // "default" means the built-in set only under AnyLevelSet; the other two look for a file of that
  // name and find none. /proc/self/mem opens, but reading at offset 0, an unmapped address, fails,
  // which gives a read error on demand.
  const std::vector<Case> cases = {
      // qxedit and the page
      {{"LEVELS.85S", Editor}, ReadVerdict::Taken, "", "", ""},
      {{"SAVE.ASM", Editor}, ReadVerdict::Taken, "", "", ""},
      {{"COMMENTED_SAVE.ASM", Editor}, ReadVerdict::Taken, "", "", ""},
      {{"HAND.ASM", Editor}, ReadVerdict::Refused, NotLevelSet, "", ""},
      {{"COMMENTED.ASM", Editor}, ReadVerdict::Refused, NotLevelSet, "", ""},
      {{"SPOILT.ASM", Editor}, ReadVerdict::Refused, "48:1: expected Level03:", "SPOILT.ASM:48:1: expected Level03:",
       "", true},
      {{"LARGE.ASM", Editor}, ReadVerdict::Refused, "larger than 262144 bytes, no level source",
       "LARGE.ASM: larger than 262144 bytes, no level source", ""},
      {{"RECEIVED.85S", Editor}, ReadVerdict::Refused, NotLevelSet, "",
       "RECEIVED.85S: 'qxlevels import RECEIVED.85S' makes a level file of it"},
      {{"LARGE.85S", Editor}, ReadVerdict::Refused, NotLevelSet, "", ""},
      {{"missing.85s", Editor}, ReadVerdict::Missing, "That file doesn't seem to exist!", "", ""},
      {{"folder", Editor}, ReadVerdict::Missing, "That file doesn't seem to exist!", "", ""},
      {{"-", Editor}, ReadVerdict::Missing, "That file doesn't seem to exist!", "", ""},
      {{"default", Editor}, ReadVerdict::Missing, "That file doesn't seem to exist!", "", ""},
      {{"/proc/self/mem", Editor}, ReadVerdict::ReadFailed, "read fault", "", ""},
      // qxlevels show, unpack, pick, diff
      {{"LEVELS.85S", Any}, ReadVerdict::Taken, "", "", ""},
      {{"HAND.ASM", Any}, ReadVerdict::Taken, "", "", ""},
      {{"COMMENTED.ASM", Any}, ReadVerdict::Taken, "", "", ""},
      {{"default", Any}, ReadVerdict::Taken, "", "", ""},
      {{"SPOILT.ASM", Any}, ReadVerdict::Refused, "48:1: expected Level03:", "SPOILT.ASM:48:1: expected Level03:", "",
       true},
      {{"LARGE.ASM", Any}, ReadVerdict::Refused, "larger than 262144 bytes, no level source",
       "LARGE.ASM: larger than 262144 bytes, no level source", ""},
      {{"RECEIVED.85S", Any}, ReadVerdict::Refused, NotLevelSet, std::string("RECEIVED.85S: ") + NotLevelSet,
       "RECEIVED.85S: 'qxlevels import RECEIVED.85S' makes a level file of it"},
      // Import refuses a file past the size cap: no hint sends the user there.
      {{"LARGE.85S", Any}, ReadVerdict::Refused, NotLevelSet, std::string("LARGE.85S: ") + NotLevelSet, ""},
      {{"missing.85s", Any}, ReadVerdict::Missing, "No such file or directory",
       "cannot read missing.85s: No such file or directory", ""},
      {{"folder", Any}, ReadVerdict::Missing, "Is a directory", "cannot read folder: Is a directory", ""},
      {{"/proc/self/mem", Any}, ReadVerdict::ReadFailed, "Input/output error",
       "cannot read /proc/self/mem: Input/output error", ""},
      // qxlevels pack and import
      {{"COMMENTED.ASM", One, Format::AsmSource}, ReadVerdict::Taken, "", "", ""},
      {{"LARGE.ASM", One, Format::AsmSource}, ReadVerdict::Refused, "larger than 262144 bytes, no level source",
       "LARGE.ASM: larger than 262144 bytes, no level source", ""},
      {{"default", One, Format::AsmSource}, ReadVerdict::Missing, "No such file or directory",
       "cannot read default: No such file or directory", ""},
      {{"RECEIVED.85S", One, Format::Ti85LinkFile}, ReadVerdict::Taken, "", "", ""},
      {{"TRAILING.85S", One, Format::Ti85LinkFile}, ReadVerdict::Taken, "", "",
       "TRAILING.85S: warning: the 7 bytes after the checksum are ignored"},
      {{"TRAILING1.85S", One, Format::Ti85LinkFile}, ReadVerdict::Taken, "", "",
       "TRAILING1.85S: warning: the 1 byte after the checksum is ignored"},
      {{"LARGE.85S", One, Format::Ti85LinkFile}, ReadVerdict::Refused, "larger than 262144 bytes",
       "LARGE.85S: larger than 262144 bytes", ""},
      {{"SAVE.ASM", One, Format::Ti85LinkFile}, ReadVerdict::Refused,
       "not a TI-85 file (it does not begin with **TI85**)",
       "SAVE.ASM: not a TI-85 file (it does not begin with **TI85**)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request.name) + " for " + Takers[static_cast<int>(c.request.accepting)]);
    // Without this, the read fault left by the editor's /proc/self/mem case would fail the next
    // case, which expects no pending error.
    ClearIoError();
    // The seed differs from that of `levels`, so a success that stores nothing and a refusal that
    // stores something both show.
    const LevelSet before = RandomLevels(5);
    LevelSet read = before;
    LevelSetReading reading = ReadNamedLevelSet(c.request, read);
    EXPECT_EQ(static_cast<int>(reading.verdict), static_cast<int>(c.verdict));
    EXPECT_EQ(reading.reason.View(), c.reason);
    EXPECT_EQ(reading.complaint.View(), c.complaint);
    EXPECT_EQ(reading.complaintIsPlace, c.place);
    EXPECT_EQ(reading.remark.View(), c.remark);
    // After ReadFailed neither check runs: what a failed read leaves in the levels is not pinned
    // down here.
    if (c.verdict == ReadVerdict::Taken) {
      EXPECT_TRUE(read == (std::string(c.request.name) == "default" ? DefaultLevels : levels)) << "the levels read";
    } else if (c.verdict != ReadVerdict::ReadFailed) {
      EXPECT_TRUE(read == before) << "a refusal leaves the levels alone";
    }
    // The condition is the whole `&&` expression: /proc/self/mem expects IoReadFault for the
    // editor, but 0 under AnyLevelSet, though both verdicts are ReadFailed.
    EXPECT_EQ(PendingIoError(), c.request.accepting == Editor && c.verdict == ReadVerdict::ReadFailed ? IoReadFault : 0)
        << "only the editor's reads keep the pending error rule";
  }
}

}  // namespace
