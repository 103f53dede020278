// The key decoder apart from any terminal: bytes and a fake clock in, PC key codes out.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<int> Drain(KeyDecoder& decoder) {
  std::vector<int> codes;
  while (decoder.HasCode()) codes.push_back(decoder.TakeCode());
  return codes;
}

std::vector<int> Feed(KeyDecoder& decoder, std::string_view bytes, KeyClock now) {
  for (char byte : bytes) decoder.FeedByte(static_cast<uint8_t>(byte), now);
  return Drain(decoder);
}

// All bytes at once, as a terminal sends one key, then long enough for anything held back.
std::vector<int> DecodeAll(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(DefaultEscapeDelay, utf8);
  std::vector<int> codes = Feed(decoder, bytes, 0);
  decoder.FeedTime(10000);
  for (int code : Drain(decoder)) codes.push_back(code);
  return codes;
}

struct Case {
  std::string_view bytes;
  std::vector<int> codes;
};

void ExpectTable(const std::vector<Case>& table) {
  for (const Case& c : table) EXPECT_EQ(DecodeAll(c.bytes), c.codes) << "bytes: " << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoder, CharactersAndControlKeysGiveTheirCodes) {
  ExpectTable({
      {"a", {'a'}}, {"Q", {'Q'}}, {"=", {'='}}, {" ", {' '}},
      {"\r", {13}}, {"\t", {9}}, {"\x7f", {8}}, {"\x08", {8}},
      {"\x01", {1}}, {"\x03", {3}}, {"\x11", {17}}, {"\x13", {19}}, {"\x19", {25}}, {"\x1a", {26}},
      {std::string_view("\0a", 2), {'a'}},  // Ctrl+Space alone has no PC code
  });
}

TEST(KeyDecoder, CursorAndEditingKeysGiveZeroThenTheScanCode) {
  ExpectTable({
      {"\x1b[A", {0, 72}}, {"\x1b[B", {0, 80}}, {"\x1b[D", {0, 75}}, {"\x1b[C", {0, 77}},
      {"\x1bOA", {0, 72}}, {"\x1bOD", {0, 75}},  // application cursor mode
      {"\x1b[H", {0, 71}}, {"\x1b[F", {0, 79}}, {"\x1bOH", {0, 71}}, {"\x1b[1~", {0, 71}}, {"\x1b[4~", {0, 79}},
      {"\x1b[5~", {0, 73}}, {"\x1b[6~", {0, 81}}, {"\x1b[2~", {0, 82}}, {"\x1b[3~", {0, 83}},
      {"\x1b[Z", {0, 15}},
  });
}

TEST(KeyDecoder, FunctionKeysWithAndWithoutModifiers) {
  ExpectTable({
      {"\x1bOP", {0, 59}}, {"\x1bOS", {0, 62}}, {"\x1b[15~", {0, 63}}, {"\x1b[17~", {0, 64}},
      {"\x1b[21~", {0, 68}}, {"\x1b[23~", {0, 133}}, {"\x1b[24~", {0, 134}},
      {"\x1b[[A", {0, 59}}, {"\x1b[[E", {0, 63}},  // the Linux console's F1 and F5
      {"\x1b[1;2P", {0, 84}}, {"\x1b[21;2~", {0, 93}},    // Shift+F1, Shift+F10
      {"\x1b[1;5P", {0, 94}}, {"\x1b[21;5~", {0, 103}},   // Ctrl+F1, Ctrl+F10
      {"\x1b[1;3P", {0, 104}}, {"\x1b[21;3~", {0, 113}},  // Alt+F1, Alt+F10
      {"\x1bO2R", {0, 86}},                                // Shift+F3, older form
  });
}

TEST(KeyDecoder, AltLetterGivesTheLetterKeysScanCode) {
  ExpectTable({
      {"\x1bq", {0, 16}}, {"\x1bw", {0, 17}}, {"\x1bp", {0, 25}}, {"\x1b" "a", {0, 30}}, {"\x1bl", {0, 38}},
      {"\x1bz", {0, 44}}, {"\x1bm", {0, 50}}, {"\x1b" "d", {0, 32}}, {"\x1bx", {0, 45}}, {"\x1bQ", {0, 16}},
  });
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  ExpectTable({
      {"\x1b[1;5Ax", {'x'}},        // Ctrl+Up
      {"\x1b[99~x", {'x'}},         // no such key
      {"\x1b[?1;2cx", {'x'}},       // a terminal's answer to a query
      {"\x1b[200~x", {'x'}},        // bracketed paste start
      {"\x1b[1;2;3Hx", {'x'}},      // too many parameters
      {"\x1b[12345678901234567890123~x", {'x'}},
      {"\x1b-x", {'x'}},            // Alt+- has no code in the table
      {"\x1b[[Zx", {'x'}},
  });
}

TEST(KeyDecoder, BreakKeyAndOtherText) {
  ExpectTable({
      {"\x1c", {KeyBreak}},
      {"\x1b" "1\x1c", {KeyBreak}},   // the break wins over a pending Alt number
      {"\xc3\xa9x", {'x'}},           // a non-ASCII character has no PC key code
      {"\xe2\x96\x91x", {'x'}},
      {"\x1b\x1b[A", {27, 0, 72}},    // Esc, then Up
  });
  EXPECT_EQ(DecodeAll("\xe9", false), std::vector<int>{0xe9});  // 8-bit locales pass bytes on
}

TEST(KeyDecoder, LoneEscAfterTheDelay) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.Deadline(), NoKeyDeadline);
  EXPECT_TRUE(Feed(decoder, "\x1b", 1000).empty());
  EXPECT_TRUE(decoder.Busy());
  EXPECT_EQ(decoder.Deadline(), 1000 + DefaultEscapeDelay);
  decoder.FeedTime(1000 + DefaultEscapeDelay - 1);
  EXPECT_TRUE(Drain(decoder).empty());
  decoder.FeedTime(1000 + DefaultEscapeDelay);
  EXPECT_EQ(Drain(decoder), std::vector<int>{27});
  EXPECT_FALSE(decoder.Busy());
  // A letter after the delay is the letter, not Alt+letter.
  EXPECT_EQ(Feed(decoder, "\x1b", 2000), std::vector<int>{});
  EXPECT_EQ(Feed(decoder, "q", 2030), (std::vector<int>{27, 'q'}));
}

TEST(KeyDecoder, UsersEscapeDelayAndSlowSequences) {
  KeyDecoder decoder(100);
  Feed(decoder, "\x1b", 0);
  decoder.FeedTime(99);
  EXPECT_TRUE(Drain(decoder).empty());
  EXPECT_EQ(Feed(decoder, "[", 99), std::vector<int>{});
  EXPECT_EQ(Feed(decoder, "A", 190), (std::vector<int>{0, 72}));  // each byte within the delay
}

TEST(KeyDecoder, AltDigitsFormOneCodeAfterAPause) {
  KeyDecoder decoder;
  EXPECT_TRUE(Feed(decoder, "\x1b" "1", 0).empty());
  EXPECT_TRUE(Feed(decoder, "\x1b" "2", 400).empty());
  EXPECT_EQ(decoder.Deadline(), 400 + AltNumberPause);
  decoder.FeedTime(899);
  EXPECT_TRUE(Drain(decoder).empty());
  decoder.FeedTime(900);
  EXPECT_EQ(Drain(decoder), std::vector<int>{12});
  EXPECT_EQ(decoder.Deadline(), NoKeyDeadline);
}

TEST(KeyDecoder, AltDigitsEndWhenAnotherKeyArrives) {
  struct TimedCase {
    std::string_view following;
    std::vector<int> codes;
  };
  for (const TimedCase& c : std::vector<TimedCase>{
           {"x", {12, 'x'}},
           {"\x1b[C", {12, 0, 77}},
           {"\x1bq", {12, 0, 16}},
           {"\x1b[1;5A", {12}},  // an unknown key still ends the number
       }) {
    KeyDecoder decoder;
    Feed(decoder, "\x1b" "1\x1b" "2", 0);
    EXPECT_EQ(Feed(decoder, c.following, 100), c.codes) << testing::PrintToString(std::string(c.following));
  }
  KeyDecoder decoder;
  Feed(decoder, "\x1b" "1\x1b", 0);  // then a lone Esc
  decoder.FeedTime(DefaultEscapeDelay);
  EXPECT_EQ(Drain(decoder), (std::vector<int>{1, 27}));
}

TEST(KeyDecoder, AltNumbersCountModulo256AndZeroGivesNothing) {
  EXPECT_EQ(DecodeAll("\x1b" "3\x1b" "0\x1b" "0"), std::vector<int>{44});
  EXPECT_EQ(DecodeAll("\x1b" "2\x1b" "5\x1b" "5"), std::vector<int>{255});
  EXPECT_EQ(DecodeAll("\x1b" "2\x1b" "5\x1b" "6"), std::vector<int>{});
  EXPECT_EQ(DecodeAll("\x1b" "0x"), std::vector<int>{'x'});
  EXPECT_EQ(DecodeAll("\x1b" "0\x1b" "0\x1b" "7"), std::vector<int>{7});
}

}  // namespace
