// The level-set formats from bytes and to bytes: which format a file's bytes and name ask for,
// and every format written reads back as the set it was made from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/asm_writer.h"
#include "files/level_formats.h"
#include "files/ti85_writer.h"
#include "files_support.h"
#include "qxlevels_support.h"

namespace {

using formats::Format;

// Copies the buffer's view into a string before the local buffer goes out of scope, so callers can
// keep, cut and patch the bytes.
std::string Written(Format format, const LevelSet& levels) {
  formats::FileBytes file;
  formats::Write(format, levels, file);
  return std::string(file.View());
}

TEST(LevelFormats, TheBytesAndTheNameAskForTheirFormat) {
  // The sample comes from the real writer, so a change in its first lines shows up here as a
  // mismatch with BeginsAsEditorSource.
  const std::string editorSave = Written(Format::AsmSource, DefaultLevels);
  struct Sniffed {
    std::string bytes;
    Format format;
    bool editorSource;
  };
  // The level file format needs the exact upper-case signature at offset 0, even with nothing
  // behind it. The rest of the table, down to the empty file, falls to AsmSource. The editor's own
  // opening is just as strict: LF may stand for CR LF, but a second line without a line end, one
  // dash fewer or a leading space makes it an ordinary source.
  const std::vector<Sniffed> sniffed = {
      {Written(Format::Ti85LevelFile, DefaultLevels), Format::Ti85LevelFile, false},
      {"**TI85**", Format::Ti85LevelFile, false},
      {"**ti85**\x1A\x0C", Format::AsmSource, false},
      {"*TI85**", Format::AsmSource, false},
      {"; **TI85**\r\n", Format::AsmSource, false},
      {"", Format::AsmSource, false},
      {editorSave, Format::AsmSource, true},
      {";-------------------------------------\n;-- Quibrix Level Editor\n", Format::AsmSource, true},
      {";-------------------------------------\r\n;-- Quibrix Level Editor", Format::AsmSource, false},
      {";-------------------------------------\r\n;-- Quibrix Level Editor and more\r\n", Format::AsmSource, false},
      {";------------------------------------\r\n;-- Quibrix Level Editor\r\n", Format::AsmSource, false},
      {" ;-------------------------------------\r\n;-- Quibrix Level Editor\r\n", Format::AsmSource, false},
      {editorSave.substr(editorSave.find("Level00:")), Format::AsmSource, false},
  };
  for (const Sniffed& c : sniffed) {
    // A whole source would flood a failure message, so the trace keeps its first 40 characters.
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(formats::Sniff(c.bytes), c.format);
    EXPECT_EQ(formats::BeginsAsEditorSource(c.bytes), c.editorSource);
  }
  struct Named {
    const char* name;
    Format format;
  };
  // The ending is compared without regard to case and must be the last thing in the name, dot
  // included: ".asm" counts, "asm" and "set.asm~" do not. Names without it, "-" among them, ask
  // for a level file.
  for (const Named& c : {Named{"QXLEVELS.ASM", Format::AsmSource}, Named{"set.asm", Format::AsmSource},
                         Named{"dir/a.AsM", Format::AsmSource}, Named{".asm", Format::AsmSource},
                         Named{"asm", Format::Ti85LevelFile}, Named{"set.asm~", Format::Ti85LevelFile},
                         Named{"set_asm", Format::Ti85LevelFile}, Named{"QXLEVELS.85S", Format::Ti85LevelFile},
                         Named{"-", Format::Ti85LevelFile}})
    EXPECT_EQ(formats::FormatOfName(c.name), c.format) << c.name;
}

TEST(LevelFormats, EveryFormatWrittenReadsBackAsTheSameSet) {
  LevelSet levels = RandomLevels(71);
  levels[4][2] = {0x0D, 0x0A, 0x1A};  // bytes that end fields and lines in the header test
  // These direct calls to the writers give the reference that formats::Write must match byte for
  // byte.
  Ti85LevelFileBytes levelFile = FormatTi85LevelFile(levels);
  AsmSourceText source;
  FormatAsmSource(levels, source);
  struct Case {
    Format format;
    std::string bytes;  // what the format's own writer makes
  };
  // Both TI-85 formats expect the same bytes, since a link file is written just as a level file
  // is.
  const std::vector<Case> cases = {
      {Format::Ti85LevelFile, std::string(levelFile.begin(), levelFile.end())},
      {Format::Ti85LinkFile, std::string(levelFile.begin(), levelFile.end())},
      {Format::AsmSource, std::string(source.View())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::string bytes = Written(c.format, levels);
    EXPECT_EQ(bytes, c.bytes);
    // Starts zeroed, so equality with the random set below has to come from the read.
    LevelSet read{};
    formats::Reading reading = formats::Read(c.format, bytes, read);
    EXPECT_TRUE(reading.taken) << reading.reason.View();
    EXPECT_EQ(read, levels);
    EXPECT_EQ(reading.bytesAfterEnd, 0u);
  }
  // The built-in set has no file form: writing it gives no bytes, and reading it ignores the bytes
  // passed in, even ones that begin with a signature. The target starts as the random set, which
  // shows that the read replaces it with DefaultLevels.
  EXPECT_EQ(Written(Format::BuiltIn, levels), "");
  LevelSet builtIn = levels;
  EXPECT_TRUE(formats::Read(Format::BuiltIn, "**TI85** ignored", builtIn).taken);
  EXPECT_EQ(builtIn, DefaultLevels);
}

// A refusal leaves the levels as they were, and says why: a source where, a level file with the
// editor's message, a link file with import's reason.
TEST(LevelFormats, ARefusalLeavesTheLevelsAndSaysWhy) {
  // Differs from the set inside the source below, so levels copied before the mistake is met would
  // show in the last check.
  const LevelSet before = RandomLevels(72);
  std::string source = Written(Format::AsmSource, RandomLevels(73));
  // Levels 0 to 2 stay well formed, so the parser has already read good rows when it reaches the
  // bad label.
  source.replace(source.find("Level03:"), 8, "Level3:");
  struct Case {
    Format format;
    std::string bytes;
    std::string reason;
    // Counted from 1 for a source; both stay 0 for the TI-85 formats, whose refusals name no
    // place.
    int line;
    int column;
  };
  const std::vector<Case> cases = {
      {Format::AsmSource, source, "Level03:", 48, 1},
      {Format::AsmSource, "", ".org 0, .db \"QX Levels\",0, Start:, ret or Level00:", 1, 1},
      {Format::Ti85LevelFile, source, "That file doesn't seem to be in the proper format!", 0, 0},
      {Format::Ti85LinkFile, source, "not a TI-85 file (it does not begin with **TI85**)", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LevelSet levels = before;
    formats::Reading reading = formats::Read(c.format, c.bytes, levels);
    EXPECT_FALSE(reading.taken);
    EXPECT_EQ(reading.reason.View(), c.reason);
    EXPECT_EQ(reading.line, c.line);
    EXPECT_EQ(reading.column, c.column);
    EXPECT_EQ(levels, before);
  }
}

}  // namespace
