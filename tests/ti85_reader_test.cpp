// import's reader of TI-85 files: the string QXLEVELS found by the file's own length fields,
// among other variables and under any comment, and every length that runs past the end refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/ti85_reader.h"
#include "files/ti85_writer.h"
#include "files_support.h"
#include "qxlevels_support.h"

namespace {

// One entry of a built link file. LinkFile derives the lengths from name and contents, so entries
// start out consistent, and a test that needs a wrong length patches the finished bytes.
struct Variable {
  std::string name;
  uint8_t type = 0x0C;
  std::string contents;  // a string's contents; its length word is put before them
};

// A TI-85 link file of any variables, in the layout link programs write.
std::string LinkFile(const std::vector<Variable>& variables, const std::string& comment) {
  std::string section;
  for (const Variable& variable : variables) {
    std::string data = Ti85LevelFile::Word(static_cast<int>(variable.contents.size())) + variable.contents;
    // The header length counts the data length word, the type, the name length and the name: 4 + 5
    // = 9 for NOTES. The data length is written again after the header, so with "hi" as contents
    // (4 bytes of data) the entry takes 2 + 9 + 2 + 4 = 17 bytes.
    section += Ti85LevelFile::Word(4 + static_cast<int>(variable.name.size())) +
               Ti85LevelFile::Word(static_cast<int>(data.size())) + static_cast<char>(variable.type) +
               static_cast<char>(variable.name.size()) + variable.name +
               Ti85LevelFile::Word(static_cast<int>(data.size())) + data;
  }
  std::string file = "**TI85**" + std::string("\x1A\x0C\x00", 3) + comment;
  // The 8 + 3 bytes before the comment leave it 42: a shorter one is padded with zeros, a longer
  // one cut, so the section length is at 53 and the section at 55.
  file.resize(53, '\0');
  unsigned sum = 0;
  // Added as uint8_t because a plain char may be signed, and bytes from 0x80 up would then lower
  // the sum.
  for (char c : section) sum += static_cast<uint8_t>(c);
  return file + Ti85LevelFile::Word(static_cast<int>(section.size())) + section +
         Ti85LevelFile::Word(static_cast<int>(sum & 0xFFFF));
}

// Makes the checksum right again after a change to the data section.
void Rechecksum(std::string& file) {
  // Takes the section length from the file itself, low byte first, so that word must still be
  // right; a case that changes it or cuts the file cannot use this.
  size_t end = 55 + (static_cast<uint8_t>(file[53]) | static_cast<uint8_t>(file[54]) << 8);
  unsigned sum = 0;
  for (size_t i = 55; i < end; ++i) sum += static_cast<uint8_t>(file[i]);
  file.replace(end, 2, Ti85LevelFile::Word(static_cast<int>(sum & 0xFFFF)));
}

void SetWord(std::string& file, size_t at, int value) { file.replace(at, 2, Ti85LevelFile::Word(value)); }

bool Read(const std::string& file, LevelSet& levels, Ti85Refusal& refusal, size_t* bytesAfter = nullptr) {
  return ReadTi85LevelString(reinterpret_cast<const uint8_t*>(file.data()), file.size(), levels, refusal, bytesAfter);
}

std::string Contents(const LevelSet& levels) {
  LevelString contents = LevelStringContents(levels);
  return std::string(contents.begin(), contents.end());
}

TEST(Ti85ReaderTest, FindsTheLevelsUnderAnyCommentAndAmongOtherVariables) {
  LevelSet levels = RandomLevels(41);
  Variable program{"QXLEVELS", 0x0C, Contents(levels)};
  Variable other{"NOTES", 0x0C, "hello"};
  // Passing over this one takes a look at the type as well as the name, and it must not count as a
  // second QXLEVELS.
  Variable real{"QXLEVELS", 0x00, std::string(10, '\x01')};  // a real number of the same name comes first
  struct Case {
    const char* what;
    std::string file;
  };
  Ti85LevelFileBytes ours = FormatTi85LevelFile(levels);
  std::string lowerCase = LinkFile({{"qxlevels", 0x0C, Contents(levels)}}, "");
  const std::vector<Case> cases = {
      {"the file pack writes", std::string(ours.begin(), ours.end())},
      {"a link program's comment", LinkFile({program}, "Single file received by a link program")},
      {"a group file, the string last", LinkFile({other, real, program}, "Group file received")},
      {"a name in lower case", lowerCase},
      {"a transfer's padding after the checksum", LinkFile({program}, "") + std::string(75, '\x1A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelSet read{};
    Ti85Refusal refusal;
    // Starts at a value no case expects, so a reader that left it unset would fail.
    size_t bytesAfter = 99;
    EXPECT_TRUE(Read(c.file, read, refusal, &bytesAfter)) << refusal.View();
    EXPECT_EQ(read, levels);
    // Compares pointers, not texts, to pick out the last element, so the padded file must stay the
    // last case.
    EXPECT_EQ(bytesAfter, c.what == cases.back().what ? 75u : 0u) << "bytes after the checksum";
  }
}

TEST(Ti85ReaderTest, AThirdPartyFileGivesWhatTheEditorsReaderGives) {
  for (const char* name : {"valid_default.85s", "valid_distinct.85s"}) {
    SCOPED_TRACE(name);
    std::string file = ReadFileBytes(FixturePath(name));
    std::string store = StoreBytesAtFixedOffsets(file);
    LevelSet expected{};
    // Fills the set as one flat run of bytes, which relies on the store being no longer than the
    // set.
    std::copy(store.begin(), store.end(), &expected[0][0][0]);
    LevelSet read{};
    Ti85Refusal refusal;
    EXPECT_TRUE(Read(file, read, refusal)) << refusal.View();
    EXPECT_EQ(read, expected);
  }
}

TEST(Ti85ReaderTest, TakesTheLevelsOutOfALinkProgramsGroupFile) {
  std::string file = ReadFileBytes(FixturePath("group_received.85g"));
  std::string data = DistinctLevelData();
  LevelSet expected{};
  // The data holds a level as 18 bytes, bottom row first, while the set has row 1 at index 0. For
  // level 1, row 4, byte 2 the source is 18 + 2 * 3 + 2 = 26 and the target expected[1][3][2].
  for (int level = 0; level < LevelCount; ++level)
    for (int row = LevelRows; row >= 1; --row)
      for (int byte = 0; byte < RowBytes; ++byte)
        expected[level][row - 1][byte] = static_cast<uint8_t>(data[level * 18 + (LevelRows - row) * 3 + byte]);
  LevelSet read{};
  Ti85Refusal refusal;
  EXPECT_TRUE(Read(file, read, refusal)) << refusal.View();
  EXPECT_EQ(read, expected);
}

TEST(Ti85ReaderTest, RefusesWithItsReasonAndLeavesTheLevels) {
  // NOTES takes 17 bytes and QXLEVELS 2 + 12 + 2 + 467 = 483, where 467 is 465 bytes of contents
  // and their length word. The section is thus 500 bytes and the file 55 + 500 + 2 = 557, as the
  // reasons below say.
  std::string good = LinkFile({{"NOTES", 0x0C, "hi"}, {"QXLEVELS", 0x0C, Contents(RandomLevels(42))}}, "");
  // Comes to 72. From there the data length is at +2, the type at +4, the name length at +5, the
  // name at +6, the second data length at +14 and the string's own length at +16.
  const size_t second = 55 + 2 + 2 + 1 + 1 + 5 + 2 + 4;  // where the second variable starts
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    std::string reason;
  };
  // Apart from the damaged byte, changes inside the section end in Rechecksum or rebuild the file,
  // so the sum is right and the refusal must come from the altered field. The overlong data length
  // goes into both copies, as one alone would be a mismatch. A name length of 9 needs a header of
  // 13 bytes where 12 are given. 463 bytes are one short of the 14 before the levels plus 25 * 18.
  const std::vector<Case> cases = {
      {"no signature", [](std::string& f) { f[2] = 't'; }, "not a TI-85 file (it does not begin with **TI85**)"},
      {"cut in the header", [](std::string& f) { f.resize(40); }, "too short for a TI-85 file (40 bytes)"},
      {"cut in the data", [](std::string& f) { f.resize(300); },
       "the data section's length (500 bytes) runs past the end of the file (300 bytes)"},
      {"section length past the end", [](std::string& f) { SetWord(f, 53, 0xFFFF); },
       "the data section's length (65535 bytes) runs past the end of the file (557 bytes)"},
      {"a damaged byte", [](std::string& f) { f[200] ^= 0x10; }, "the checksum is wrong: the file is damaged"},
      {"header length past the section",
       [&](std::string& f) { SetWord(f, second, 0x7000), Rechecksum(f); },
       "the header of the variable at byte 72 runs past the data section"},
      {"data length past the section",
       [&](std::string& f) { SetWord(f, second + 2, 0x7000), SetWord(f, second + 14, 0x7000), Rechecksum(f); },
       "the data of the variable at byte 72 runs past the data section"},
      {"a second data length of 0",
       [&](std::string& f) { SetWord(f, second + 14, 0), Rechecksum(f); },
       "the variable at byte 72 gives its length twice, as 467 and as 0: the file is damaged"},
      {"a second data length of 1 in the first variable",
       [&](std::string& f) { SetWord(f, 55 + 11, 1), Rechecksum(f); },
       "the variable at byte 55 gives its length twice, as 4 and as 1: the file is damaged"},
      {"a second data length of 65535",
       [&](std::string& f) { SetWord(f, second + 14, 0xFFFF), Rechecksum(f); },
       "the variable at byte 72 gives its length twice, as 467 and as 65535: the file is damaged"},
      {"QXLEVELS twice", [](std::string& f) { f = LinkFile({{"QXLEVELS", 0x0C, Contents(RandomLevels(3))},
                                                            {"QXLEVELS", 0x0C, Contents(RandomLevels(4))}}, ""); },
       "holds QXLEVELS twice, as QXLEVELS and as QXLEVELS"},
      {"qxlevels and QXLEVELS, another between them",
       [](std::string& f) { f = LinkFile({{"qxlevels", 0x0C, Contents(RandomLevels(3))}, {"NOTES", 0x0C, "hi"},
                                          {"QXLEVELS", 0x0C, std::string(3, 'x')}}, ""); },
       "holds QXLEVELS twice, as qxlevels and as QXLEVELS"},
      {"name longer than the header",
       [&](std::string& f) { f[second + 5] = 9, Rechecksum(f); },
       "the name of the variable at byte 72 runs past its header"},
      {"string length past the variable",
       [&](std::string& f) { SetWord(f, second + 16, 0x7000), Rechecksum(f); },
       "the string QXLEVELS runs past its variable"},
      {"no string of that name", [&](std::string& f) { f[second + 6] = 'X', Rechecksum(f); },
       "holds no string QXLEVELS"},
      {"QXLEVELS not a string", [&](std::string& f) { f[second + 4] = 0x12, Rechecksum(f); },
       "holds no string QXLEVELS"},
      {"a string too short for 25 levels",
       [](std::string& f) { f = LinkFile({{"QXLEVELS", 0x0C, std::string(463, '\x55')}}, ""); },
       "the string QXLEVELS holds 463 bytes, too few for 25 levels (464)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = good;
    c.change(file);
    // Seeded unlike the levels in the files, so that even a partial write before the refusal would
    // show.
    LevelSet levels = RandomLevels(1);
    Ti85Refusal refusal;
    EXPECT_FALSE(Read(file, levels, refusal));
    EXPECT_EQ(refusal.View(), c.reason);
    EXPECT_TRUE(levels == RandomLevels(1)) << "levels untouched";
  }
}

}  // namespace
