// Helpers for the tests of the level files: a scratch directory per test, file contents, and a
// builder that lays out the bytes of a TI-85 level file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "level/level.h"
#include "support/editor_start.h"

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string FixturePath(const std::string& name) { return std::string(QX_FIXTURES_DIR) + "/" + name; }

inline std::string ExpectedSourcePath(const std::string& name) {
  return std::string(QX_EXPECTED_DIR) + "/" + name;
}

// The names in a directory, sorted.
inline std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The level store's 450 bytes, level 0 first, rows top to bottom.
inline std::string StoreBytes() {
  std::string bytes;
  for (const PackedLevel& level : testEditor.levels.LevelStore)
    for (const PackedRow& row : level)
      for (uint8_t byte : row) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

inline std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// What the level store must hold after reading `file`: level L's bytes lie at offset 87 + 18 L,
// bottom row first, and every byte past the end of the file reads as 1Ah.
inline std::string StoreBytesAtFixedOffsets(const std::string& file) {
  std::string bytes;
  for (int level = 0; level < LevelCount; ++level)
    for (int row = 1; row <= LevelRows; ++row)
      for (int byte = 1; byte <= RowBytes; ++byte) {
        size_t offset = 87 + 18 * level + 3 * (6 - row) + (byte - 1);
        bytes.push_back(offset < file.size() ? file[offset] : '\x1A');
      }
  return bytes;
}

// A TI-85 link file holding one string variable, in the published layout. Every field can be
// set; the lengths and the checksum follow from the contents unless overridden.
struct Ti85LevelFile {
  std::string signature = "**TI85**";
  std::string afterSignature = std::string("\x1A\x0C\x00", 3);
  std::string comment = std::string(40, ' ') + "ZS";  // 42 bytes; "ZS" in the last three
  int dataSectionLength = -1;
  int headerLength = -1;
  int variableDataLength = -1;
  uint8_t typeId = 0x0C;  // string
  int nameLength = -1;
  std::string name = "QXLEVELS";
  std::string stringPrefix = std::string("\xEE\xEE\xEE" "QX Levels" "\x00\xC9", 14);
  std::string levelData;  // 450 bytes, each level bottom row first

  // Level data in file order from levels in store order.
  static std::string FileOrder(const std::array<PackedLevel, LevelCount>& levels) {
    std::string data;
    for (const PackedLevel& level : levels)
      for (int row = LevelRows; row >= 1; --row)
        for (uint8_t byte : level[row - 1]) data.push_back(static_cast<char>(byte));
    return data;
  }

  std::string Bytes() const {
    std::string text = stringPrefix + levelData;
    std::string variableData = Word(static_cast<int>(text.size())) + text;
    int dataLength = variableDataLength >= 0 ? variableDataLength : static_cast<int>(variableData.size());
    std::string entry = Word(headerLength >= 0 ? headerLength : 4 + static_cast<int>(name.size())) +
                        Word(dataLength) + static_cast<char>(typeId) +
                        static_cast<char>(nameLength >= 0 ? nameLength : static_cast<int>(name.size())) +
                        name + Word(dataLength) + variableData;
    unsigned checksum = 0;
    for (char c : entry) checksum += static_cast<uint8_t>(c);
    return signature + afterSignature + comment +
           Word(dataSectionLength >= 0 ? dataSectionLength : static_cast<int>(entry.size())) + entry +
           Word(static_cast<int>(checksum & 0xFFFF));
  }

  static std::string Word(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
  }
};

// The 450 level bytes of a set in which no two levels are alike, with CR, LF and 1Ah inside.
inline std::string DistinctLevelData() {
  std::string data;
  for (int i = 0; i < LevelCount * 18; ++i) data.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  data[0] = '\x0D';
  data[1] = '\x0A';
  data[2] = '\x1A';
  data[200] = '\x1A';
  data[201] = '\x0D';
  data[449] = '\x0D';
  return data;
}

// Assembler sources.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start != text.size()) lines.push_back(text.substr(start) + "<no CR LF at the end>");
  return lines;
}

// The two pairs of credit lines (lines 3-4 and 7-8) in this program's own words, which the
// expected files leave open.
inline const std::string EditorCredits[] = {";-- Levels made with qxedit, the level editor",
                                            ";-- written by the qxedit team"};
inline const std::string GameCredits[] = {";-- Quibrix, the game, is the work of its author:",
                                          ";-- all thanks for the game go to them"};

// Byte for byte, the credit lines in this program's words.
inline void ExpectSameSource(const std::string& actual, const std::string& expected) {
  EXPECT_EQ(actual.find('\x1A'), std::string::npos);
  std::vector<std::string> got = CrLfLines(actual), want = CrLfLines(expected);
  ASSERT_EQ(want.size(), 203u) << "expected file";
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    int line = static_cast<int>(i) + 1;
    if (line == 3 || line == 4)
      EXPECT_EQ(got[i], EditorCredits[line - 3]) << "line " << line;
    else if (line == 7 || line == 8)
      EXPECT_EQ(got[i], GameCredits[line - 7]) << "line " << line;
    else
      EXPECT_EQ(got[i], want[i]) << "line " << line;
  }
  EXPECT_EQ(actual.substr(actual.size() - 14), "        .end\r\n");
}

// Each test runs in a fresh directory of its own, which is the current directory meanwhile, and
// has a TMPDIR of its own (open to all, as /tmp is) for the rescue files of failed saves.
class InScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/qxedit-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    char rescuePattern[] = "/tmp/qxedit-rescue-XXXXXX";
    ASSERT_NE(mkdtemp(rescuePattern), nullptr);
    rescue_ = rescuePattern;
    ASSERT_EQ(chmod(rescue_.c_str(), 01777), 0);
    setenv("TMPDIR", rescue_.c_str(), 1);
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
    std::filesystem::remove_all(rescue_, ignored);
  }
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // A failed save's report ends by naming the rescue file: `reason`, then "; the levels are in"
  // and the file, which holds the whole source as the save would have written it and is the
  // user's alone. `source` is the expected source file.
  void ExpectLevelsKept(std::string report, const std::string& reason,
                        const std::string& source = "default_levels.asm") {
    if (!report.empty() && report.back() == '\n') report.pop_back();
    std::string lead = reason + "; the levels are in " + rescue_ + "/";
    ASSERT_EQ(report.substr(0, lead.size()), lead) << report;
    std::string name = report.substr(lead.size());
    EXPECT_EQ(DirectoryNames(rescue_), std::vector<std::string>{name});
    EXPECT_EQ(name.size(), std::string("QXLEVELS-XXXXXX.ASM").size()) << name;
    EXPECT_EQ(name.rfind("QXLEVELS-", 0), 0u) << name;
    std::string bytes = ReadFileBytes(rescue_ + "/" + name);
    ExpectSameSource(bytes, ReadFileBytes(ExpectedSourcePath(source)));
    struct stat status;
    ASSERT_EQ(stat((rescue_ + "/" + name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }

  // The report of a failed save whose rescue file could not be written either: `reason`, then
  // "; nothing could be kept:" and why (`why`, the system's reason); no rescue file is left.
  void ExpectNothingKept(std::string report, const std::string& reason, const std::string& why) {
    if (!report.empty() && report.back() == '\n') report.pop_back();
    std::string lead = reason + "; nothing could be kept: cannot write " + rescue_ + "/QXLEVELS-";
    std::string tail = ".ASM: " + why;
    ASSERT_EQ(report.substr(0, lead.size()), lead) << report;
    EXPECT_EQ(report.size(), lead.size() + 6 + tail.size()) << report;
    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), tail.size())), tail) << report;
    EXPECT_TRUE(DirectoryNames(rescue_).empty());
  }

  std::filesystem::path previous_;
  std::string directory_;
  std::string rescue_;
};
