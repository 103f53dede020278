// The TI-85 level file as pack writes it: read back with the TI file library and with the
// editor's own reader, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/level_file.h"
#include "files/ti85_writer.h"
#include "files_support.h"
#include "io/io_error.h"
#include "qxlevels_support.h"

namespace {

// Saves level sets into a scratch directory and judges the bytes by separate means: the TI library
// where the build has it, the editor's own header check and level reads, and sums worked out here.
// File names are relative to that directory, and DirectoryNames shows whether a save left anything
// besides its target. RandomLevels is called again with the same seed where a set is needed twice,
// so it must repeat itself.
class Ti85WriterTest : public InScratchDirectory {};

TEST_F(Ti85WriterTest, TheLibraryReadsBackOneStringWithTheShellLayout) {
  for (unsigned seed : {1u, 2u, 3u}) {
    LevelSet levels = RandomLevels(seed);
    SaveFailure failure;
    ASSERT_TRUE(SaveTi85LevelFile("QXLEVELS.85S", levels, failure)) << failure.Reason();
    ExpectPackedLevelFile("QXLEVELS.85S", levels);
    EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"QXLEVELS.85S"});
  }
}

// The comment, byte for byte: the program that made the file, blanks, and "ZS" in the comment's
// last two bytes. The header test would also take "ZS" a byte earlier; the file would not be
// the one every earlier pack wrote.
TEST_F(Ti85WriterTest, TheCommentNamesThePackerAndEndsInZS) {
  Ti85LevelFileBytes bytes = FormatTi85LevelFile(RandomLevels(6));
  std::string comment(bytes.begin() + Ti85CommentOffset, bytes.begin() + Ti85CommentOffset + Ti85CommentSize);
  EXPECT_EQ(comment, "Quibrix levels, packed by qxlevels      ZS");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 11), std::string("**TI85**\x1A\x0C\x00", 11));
}

TEST_F(Ti85WriterTest, TheLibrarysOwnWriterMakesTheSameBytesApartFromTheComment) {
#ifdef QX_HAVE_TIFILES
  for (unsigned seed : {4u, 5u}) {
    SCOPED_TRACE(seed);
    LevelSet levels = RandomLevels(seed);
    Ti85LevelFileBytes ours = FormatTi85LevelFile(levels);
    std::string theirs = "library.85s";
    ASSERT_EQ(WriteWithLibrary(theirs, {{"QXLEVELS", ExpectedLevelString(levels)}}, "Single file received by a link"), 0);
    std::string bytes = ReadFileBytes(theirs);
    ASSERT_EQ(bytes.size(), ours.size());
    std::string mine(ours.begin(), ours.end());
    // Bytes 0 to 10 and those from 53 on must agree; the 42 between are the comment, where the two
    // writers may differ.
    EXPECT_EQ(bytes.substr(0, 11), mine.substr(0, 11));
    EXPECT_EQ(bytes.substr(53), mine.substr(53));
  }
#else
  GTEST_SKIP() << NoTiLibrary;
#endif
}

TEST_F(Ti85WriterTest, TheLibraryWarnsOfAWrongChecksum) {
#ifdef QX_HAVE_TIFILES
  Ti85LevelFileBytes bytes = FormatTi85LevelFile(RandomLevels(6));
  // Flips the lowest bit of the first checksum byte and leaves the data intact, so the checksum is
  // all there is to warn of.
  bytes[Ti85LevelFileSize - 2] ^= 1;
  WriteFileBytes("QXLEVELS.85S", std::string(bytes.begin(), bytes.end()));
  LibraryView view = ReadWithLibrary("QXLEVELS.85S");
  EXPECT_NE(view.warnings.find("hecksum"), std::string::npos) << "the judge must look at the checksum";
#else
  GTEST_SKIP() << NoTiLibrary;
#endif
}

TEST_F(Ti85WriterTest, TheEditorsReaderPassesTheHeaderAndReadsTheLevels) {
  LevelSet levels = RandomLevels(11);
  levels[3][5] = {0x0D, 0x0A, 0x1A};  // bytes that end fields and lines in the header test
  SaveFailure failure;
  ASSERT_TRUE(SaveTi85LevelFile("QXLEVELS.85S", levels, failure)) << failure.Reason();
  ClearIoError();
  testEditor = EditorState{};
  LevelFileState reader;
  AssignLevelFile(reader, "QXLEVELS.85S");
  ASSERT_TRUE(OpenLevelFile(reader));
  EXPECT_TRUE(CheckLevelFileHeader(reader));
  for (int16_t level = 0; level < LevelCount; ++level)
    ReadLevelFromFile(reader, testEditor.levels.LevelStore, level);
  CloseLevelFile(reader);
  EXPECT_EQ(PendingIoError(), 0);
  EXPECT_EQ(testEditor.levels.LevelStore, levels);
}

TEST_F(Ti85WriterTest, TheStringsChecksumIsTheSumFromTheLengthByte) {
  LevelSet levels{};
  levels[0][5] = {0xFF, 0xFF, 0xFF};  // the bottom row of level 1 comes first in the file
  LevelString contents = LevelStringContents(levels);
  // 14 bytes before the levels, 25 * 18 of levels and one checksum byte make 465.
  EXPECT_EQ(contents.size(), 465u);
  EXPECT_EQ(contents[14], 0xFF);
  EXPECT_EQ(contents[17], 0x00);
  // The nine characters of the name add up to 820, so the sum is 9 + 820 + 201 + 765 = 1795 and
  // its low byte is 3. The zero level bytes add nothing.
  unsigned sum = 9 + ('Q' + 'X' + ' ' + 'L' + 'e' + 'v' + 'e' + 'l' + 's') + 0xC9 + 3 * 0xFF;
  EXPECT_EQ(contents[464], sum & 0xFF);
}

TEST_F(Ti85WriterTest, AFileThatCannotBeCreatedLeavesNothing) {
  SaveFailure failure;
  EXPECT_FALSE(SaveTi85LevelFile("missing/QXLEVELS.85S", RandomLevels(1), failure));
  EXPECT_EQ(failure.number, IoCannotCreate);
  EXPECT_NE(failure.Reason().find("missing/QXLEVELS.85S"), std::string::npos) << failure.Reason();
  // A directory of the target's name blocks the save in another way; it must survive, with no
  // temporary file beside it.
  std::filesystem::create_directory("QXLEVELS.85S");
  EXPECT_FALSE(SaveTi85LevelFile("QXLEVELS.85S", RandomLevels(1), failure));
  EXPECT_EQ(failure.number, IoCannotCreate);
  EXPECT_TRUE(std::filesystem::is_directory("QXLEVELS.85S"));
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"QXLEVELS.85S"});
}

TEST_F(Ti85WriterTest, AnOldFileIsReplacedWhole) {
  WriteFileBytes("QXLEVELS.85S", std::string(4000, 'x'));
  SaveFailure failure;
  ASSERT_TRUE(SaveTi85LevelFile("QXLEVELS.85S", RandomLevels(5), failure)) << failure.Reason();
  // The old file is longer than the new one, so leftover bytes would show in the size: 55 + 483 +
  // 2 = 540.
  EXPECT_EQ(ReadFileBytes("QXLEVELS.85S").size(), 540u);
  ExpectPackedLevelFile("QXLEVELS.85S", RandomLevels(5));
}

}  // namespace
