// The source reader: what the editor writes, what a person may make of it, and what is refused
// with its line, column and what was expected there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "files/source_reader.h"
#include "files_support.h"
#include "qxlevels_support.h"

namespace {

// The blank after each number keeps neighbouring bytes apart: 1 and 23 become "1 23 ", while 12
// and 3 become "12 3 ". Both sides have the same shape, so equal texts mean equal levels, and a
// failed comparison prints readable numbers.
std::string LevelsText(const LevelSet& levels) {
  std::string text;
  for (const PackedLevel& level : levels)
    for (const PackedRow& row : level)
      for (uint8_t byte : row) text += std::to_string(byte) + " ";
  return text;
}

// Every "$XY" of the text, rewritten.
std::string MapBytes(const std::string& text, const std::function<std::string(int)>& form) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The origin "$0000" is passed over because it is one four-digit number: rewriting its first
    // two digits in decimal would leave "000". A "$" too near the end to have two digits after it
    // is copied as it is.
    if (text[i] == '$' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) && text.compare(i, 5, "$0000") != 0) {
      out += form(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits just rewritten, and the loop's own step passes the "$": "$4A," under
      // "0x%x" becomes "0x4a,".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The search goes on behind the inserted text, so a replacement that contains what it replaces,
// such as "," by " \t, ", is not found again and the loop ends.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// Upper or lower case everywhere but in the description string.
std::string ChangeCase(const std::string& text, int (*change)(int)) {
  std::string out;
  bool quoted = false;
  for (char c : text) {
    // The flag changes before the quote itself is copied. That does no harm at either end of the
    // string, as a quote has no case.
    if (c == '"') quoted = !quoted;
    out += quoted ? c : static_cast<char>(change(static_cast<unsigned char>(c)));
  }
  return out;
}

// The format must take exactly one int. It need not be hexadecimal: BareLines passes "Level%02d:"
// to number its labels.
std::string Hex2(int value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One rewriting of the editor's source that must still be accepted; `what` names it in a failure
// message.
struct Variant {
  const char* what;
  std::function<std::string(const std::string&)> make;
};

// Each variant changes only the spelling of the source, so all of them must give back the levels
// that the source was made from.
TEST(SourceReader, AcceptsTheEditorsSourceAndWhatAPersonMayMakeOfIt) {
  LevelSet levels = RandomLevels(7);
  std::string editor = EditorSource(levels);
  const std::vector<Variant> variants = {
      {"as the editor writes it", [](const std::string& s) { return s; }},
      {"LF line ends", [](const std::string& s) { return Replace(s, "\r\n", "\n"); }},
      {"lower case", [](const std::string& s) { return ChangeCase(s, [](int c) { return std::tolower(c); }); }},
      {"upper case", [](const std::string& s) { return ChangeCase(s, [](int c) { return std::toupper(c); }); }},
      {"tabs and blanks",
       [](const std::string& s) {
         // The line-end pass puts its blank and tab before "\r\n", which leaves "\n" directly in
         // front of "Level" for the last pass to find.
         return Replace(Replace(Replace(Replace(s, "        ", "\t"), ",", " \t, "), "\r\n", " \t\r\n"), "\nLevel", "\n \tLevel");
       }},
      {"comments and blank lines everywhere",
       [](const std::string& s) { return "; made by hand\n\n" + Replace(s, "\r\n", " ; note\r\n\r\n;\r\n"); }},
      {"0x4a", [](const std::string& s) { return MapBytes(s, [](int v) { return Hex2(v, "0x%x"); }); }},
      {"0X4A", [](const std::string& s) { return MapBytes(s, [](int v) { return Hex2(v, "0X%02X"); }); }},
      {"4Ah and 0FFh", [](const std::string& s) { return MapBytes(s, [](int v) { return Hex2(v, "0%Xh"); }); }},
      {"4ah with a leading digit only where needed",
       [](const std::string& s) {
         // A number must not begin with a letter, or it would look like a name. From 0xA0 up the
         // first of two digits is a letter, and 10 to 15 print as a single letter: 0x4A gives
         // "4ah", 0x0C gives "0cH" and 0xFF gives "0ffH".
         return MapBytes(s, [](int v) { return Hex2(v, v >= 0xA0 || (v >= 10 && v < 16) ? "0%xH" : "%xh"); });
       }},
      {"decimal", [](const std::string& s) { return MapBytes(s, [](int v) { return std::to_string(v); }); }},
      {"$ with one digit and leading zeros", [](const std::string& s) { return MapBytes(s, [](int v) { return Hex2(v, "$%X"); }) + ""; }},
      {"no program stub", [](const std::string& s) { return s.substr(s.find("Level00:")); }},
      {"nothing after .end", [](const std::string& s) { return s.substr(0, s.size() - 2); }},
      {"the stub without its .org and ret",
       [](const std::string& s) { return Replace(Replace(s, "        .org    $0000\r\n", ""), "        ret ", ";"); }},
      {".org in other forms", [](const std::string& s) { return Replace(s, "$0000", "0x0000"); }},
      {"the string's zero as $00", [](const std::string& s) { return Replace(s, "\",0", "\" , $00"); }},
  };
  for (const Variant& variant : variants) {
    std::string source = variant.make(editor);
    // Made anew for each variant, so levels read from an earlier one can't hide a read that stored
    // nothing. The checks are EXPECT, so one bad variant doesn't keep the rest from being tried.
    LevelSet read{};
    SourceRefusal refusal;
    EXPECT_TRUE(ReadLevelSource(source, read, refusal))
        << variant.what << ": " << refusal.line << ":" << refusal.column << ": expected " << refusal.expected.View();
    EXPECT_EQ(LevelsText(read), LevelsText(levels)) << variant.what;
  }
}

TEST(SourceReader, ReadsTheEditorsOwnFileOfTheDefaultLevels) {
  std::string source = ReadFileBytes(ExpectedSourcePath("default_levels.asm"));
  // Ties EditorSource to the stored file byte for byte. The other tests build their input with
  // EditorSource, so they speak for the editor's real output only while this holds.
  ASSERT_EQ(EditorSource(DefaultLevels), source) << "the test's editor source is the editor's";
  LevelSet read{};
  SourceRefusal refusal;
  ASSERT_TRUE(ReadLevelSource(source, read, refusal));
  EXPECT_EQ(LevelsText(read), LevelsText(DefaultLevels));
  // These literal bytes fix the row order without relying on DefaultLevels: index 0 is the last
  // line of a block, index 5 its first.
  EXPECT_EQ(read[0][0], (PackedRow{0x54, 0x41, 0x15})) << "the last .db line of a block is the top row";
  EXPECT_EQ(read[1][5], (PackedRow{0x00, 0x04, 0x00})) << "the first is the bottom row";
}

// Levels without a stub, LF line ends: level L's label on line 7L + 1, its rows on the six
// lines after it, bottom row first.
std::vector<std::string> BareLines() {
  std::vector<std::string> lines;
  for (int level = 0; level < LevelCount; ++level) {
    lines.push_back(Hex2(level, "Level%02d:"));
    // Every row has the same valid bytes, so a test can replace any line and that line alone
    // decides where the reader stops.
    for (int row = 0; row < LevelRows; ++row) lines.push_back("        .db     $00,$55,$AA");
  }
  return lines;
}

// The last line gets its "\n" too, so input that ends too early is reported at column 1 of the
// line after it.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A source that must be refused, with the full message expected for it; lines and columns count
// from 1.
struct Refused {
  std::string source;
  std::string message;  // LINE:COLUMN: expected ...
};

std::string WithLine(int number, const std::string& text) {
  std::vector<std::string> lines = BareLines();
  lines[number - 1] = text;
  return Joined(lines);
}

// All the levels but no closing .end, so by itself this is refused at 176:1; table entries append
// to it or cut it short.
std::string Bare() { return Joined(BareLines()); }

TEST(SourceReader, RefusesAnythingElseWithWhereAndWhat) {
  // The expected text lists what may still come, so it shrinks as the stub is read: after Start:
  // only ret or Level00: is left.
  const std::string stub = "Start:, ret or Level00:";
  const std::string anyStub = ".org 0, .db \"QX Levels\",0, " + stub;
  const std::string byteForms = "a byte: $00 to $FF, 0x00 to 0xFF, 00h to 0FFh or 0 to 255";
  // Columns point at the start of the offending item. In "  .db $00,$100,$00" the first byte fills
  // columns 7 to 9 and the comma column 10, so the bad byte is at 11. At the end of the input it
  // is the place just past the last character: "Level24:" without a line end gives 169:9, with one
  // 170:1.
  const std::vector<Refused> table = {
      {"", "1:1: expected " + anyStub},
      {"\n\n   ; nothing\n", "4:1: expected " + anyStub},
      {"Level01:\n", "1:1: expected " + anyStub},
      {"  .org $1000\n", "1:8: expected the origin 0 ($0000)"},
      {"  .db \"Other\",0\n", "1:7: expected \"QX Levels\",0"},
      {"  .db \"QX Levels\",1\n", "1:7: expected \"QX Levels\",0"},
      {"  .db $00,$00,$00\n" + Bare(), "1:7: expected \"QX Levels\",0"},
      {"  ret\nStart:\n", "2:1: expected Level00:"},
      {"Start:\nStart:\n", "2:1: expected ret or Level00:"},
      {"Start: ret\n", "1:8: expected the end of the line"},
      {"  nop\n", "1:3: expected " + anyStub},
      {"Level00 :\n", "1:1: expected " + anyStub},
      {WithLine(1, "Level00: .db $00,$00,$00"), "1:10: expected the end of the line"},
      {WithLine(7, "Level01:"), "7:1: expected .db and three bytes"},
      {WithLine(8, "Level02:"), "8:1: expected Level01:"},
      {WithLine(9, "  .dw $00,$00,$00"), "9:3: expected .db and three bytes"},
      {WithLine(9, "  .db$00,$00,$00"), "9:3: expected .db and three bytes"},
      {WithLine(9, "  .db $00,$100,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00,256,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00,FFh,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00,$,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00,0x,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00,$1G,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00,-1,$00"), "9:11: expected " + byteForms},
      {WithLine(9, "  .db $00 $00,$00"), "9:11: expected \",\" and the next byte"},
      {WithLine(9, "  .db $00,$00"), "9:14: expected \",\" and the next byte"},
      {WithLine(9, "  .db $00,$00,$00,$00"), "9:18: expected the end of the line"},
      {WithLine(9, "  .db $00,$00,$00\r  ; a lone CR"), "9:18: expected the end of the line"},
      {WithLine(175, "  .db $00,$00,$00 x"), "175:19: expected the end of the line"},
      {Bare() + "  .end\n  .end\n", "177:3: expected the end of the file"},
      {Bare() + "Level25:\n", "176:1: expected .end"},
      {Bare(), "176:1: expected .end"},
      {Bare() + "  .en\n", "176:3: expected .end"},
      {Bare().substr(0, Bare().find("Level24:")) + "Level24:\n", "170:1: expected .db and three bytes"},
      {Bare().substr(0, Bare().find("Level24:")) + "Level24:", "169:9: expected .db and three bytes"},
      {Bare().substr(0, Bare().find("Level03:")), "22:1: expected Level03:"},
  };
  for (const Refused& refused : table) {
    LevelSet read{};
    SourceRefusal refusal;
    EXPECT_FALSE(ReadLevelSource(refused.source, read, refusal)) << refused.message;
    std::string message =
        std::to_string(refusal.line) + ":" + std::to_string(refusal.column) + ": expected " + std::string(refusal.expected.View());
    // Comparing the whole message checks line, column and wording at once.
    EXPECT_EQ(message, refused.message);
  }
}

// A source cut short anywhere, in a number, a label, a line end or the closing .end itself, is
// refused where it ends: only what reaches the end of ".end" is whole.
TEST(SourceReader, RefusesTheEditorsSourceCutAnywhereBeforeItsEnd) {
  std::string source = EditorSource(RandomLevels(3));
  // The length up to and including the last ".end". Cuts from here on lose only part of the final
  // line end and must be accepted.
  size_t whole = source.rfind(".end") + 4;
  // Begins with the empty source and stops one byte short of the full one, which the first variant
  // above covers.
  for (size_t length = 0; length < source.size(); ++length) {
    std::string cut = source.substr(0, length);
    LevelSet read{};
    SourceRefusal refusal;
    bool accepted = ReadLevelSource(cut, read, refusal);
    // ASSERT stops at the first wrong length instead of repeating the failure for each later one.
    // The message shows at most the last 20 bytes; the minimum keeps the unsigned subtraction from
    // wrapping when the cut is shorter than that.
    ASSERT_EQ(accepted, length >= whole) << "cut after " << length << " bytes: ..." << cut.substr(cut.size() - std::min<size_t>(cut.size(), 20));
    if (accepted) continue;
    // Refused at its last line, or (after a line end) just past it.
    int lines = static_cast<int>(std::count(cut.begin(), cut.end(), '\n'));
    ASSERT_EQ(refusal.line, lines + 1) << "cut after " << length << " bytes";
    ASSERT_FALSE(refusal.expected.View().empty());
  }
}

class SourceFileTest : public InScratchDirectory {};

TEST_F(SourceFileTest, AFileOverTheCapIsMarkedTooLarge) {
  // One object serves all three loads, so the test also shows that flags left by one load are set
  // anew by the next.
  static SourceFile file;
  // One byte over the cap is the smallest file to be marked. The load still returns 0, so a caller
  // has to look at tooLarge as well as the result.
  WriteFileBytes("big.asm", std::string(MaxSourceSize + 1, ';'));
  EXPECT_EQ(LoadSourceFile("big.asm", file), 0);
  EXPECT_TRUE(file.tooLarge);
  // A file of exactly the cap is still taken whole.
  WriteFileBytes("fits.asm", std::string(MaxSourceSize, ';'));
  EXPECT_EQ(LoadSourceFile("fits.asm", file), 0);
  EXPECT_FALSE(file.tooLarge);
  EXPECT_EQ(file.size, MaxSourceSize);
  // A file that can't be opened is reported through the returned errno value, and `opened` must be
  // false although the same object has just held a loaded file.
  EXPECT_EQ(LoadSourceFile("missing.asm", file), ENOENT);
  EXPECT_FALSE(file.opened);
}

}  // namespace
