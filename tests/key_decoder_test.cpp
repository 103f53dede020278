// The key decoder apart from any terminal: bytes and a fake clock in, PC key codes out.
#include "terminal/key_decoder.h"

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
      {"\xc4\x80x", {'x'}},           // a character beyond U+00FF has no PC key code
      {"\xe2\x96\x91x", {'x'}},
      {"\xf0\x9f\x98\x80x", {'x'}},
      {"\xc3x", {'x'}},                // a broken character is dropped, the next byte kept
      {"\xb1x", {'x'}},                // so is a lone continuation byte
  });
}

// Alt with a key that sends a sequence: Esc, then the sequence (or xterm's modifier 3).
TEST(KeyDecoder, AltWithCursorEditingAndFunctionKeys) {
  ExpectTable({
      {"\x1b\x1b[A", {0, 152}}, {"\x1b\x1b[B", {0, 160}}, {"\x1b\x1b[D", {0, 155}}, {"\x1b\x1b[C", {0, 157}},
      {"\x1b\x1bOA", {0, 152}},  // application cursor mode
      {"\x1b\x1b[H", {0, 151}}, {"\x1b\x1b[F", {0, 159}}, {"\x1b\x1b[1~", {0, 151}}, {"\x1b\x1b[4~", {0, 159}},
      {"\x1b\x1b[5~", {0, 153}}, {"\x1b\x1b[6~", {0, 161}}, {"\x1b\x1b[2~", {0, 162}}, {"\x1b\x1b[3~", {0, 163}},
      {"\x1b\x1bOP", {0, 104}}, {"\x1b\x1b[21~", {0, 113}}, {"\x1b\x1b[[A", {0, 104}},
      {"\x1b\x1b[23~", {0, 139}}, {"\x1b\x1b[24~", {0, 140}},  // Alt+F11, Alt+F12
      {"\x1b[1;3A", {0, 152}}, {"\x1b[1;3D", {0, 155}}, {"\x1b[3;3~", {0, 163}}, {"\x1b[6;3~", {0, 161}},
      {"\x1bO3A", {0, 152}},
      {"\x1b[23;2~", {0, 135}}, {"\x1b[24;5~", {0, 138}},  // Shift+F11, Ctrl+F12
  });
}

TEST(KeyDecoder, AltCombinationsWithoutACodeAreDropped) {
  ExpectTable({
      {"\x1b\x1b[Zx", {'x'}},        // Alt+Shift+Tab
      {"\x1b\x1b[1;5Ax", {'x'}},     // Alt and Ctrl+Up
      {"\x1b\x1b[1;3Ax", {'x'}},     // Alt twice over
      {"\x1b\x1b[99~x", {'x'}},
      {"\x1b[1;4Ax", {'x'}},          // Shift+Alt+Up
      {"\x1b\x1b[Mx", {'x'}},
  });
}

// Esc Esc not followed by a sequence is Esc pressed twice (or Esc before another key): the two
// quick presses of a user who means to leave still give Esc, never Alt+Esc.
TEST(KeyDecoder, EscEscWithoutASequenceIsEscTwice) {
  ExpectTable({
      {"\x1b\x1b", {27, 27}},
      {"\x1b\x1b\x1b", {27, 27, 27}},
      {"\x1b\x1bq", {27, 0, 16}},          // Esc, then Alt+Q
      {"\x1b\x1b" "1", {27, 1}},            // Esc, then Alt+1
      {"\x1b\x1b\x1b[A", {27, 0, 152}},   // Esc, then Alt+Up
  });
  KeyDecoder decoder(1000);  // a user's long ESCDELAY: the second press falls within it
  EXPECT_TRUE(Feed(decoder, "\x1b", 0).empty());
  EXPECT_TRUE(Feed(decoder, "\x1b", 300).empty());
  EXPECT_EQ(decoder.Deadline(), 1300);
  decoder.FeedTime(1299);
  EXPECT_TRUE(Drain(decoder).empty());
  decoder.FeedTime(1300);
  EXPECT_EQ(Drain(decoder), (std::vector<int>{27, 27}));
  EXPECT_FALSE(decoder.Busy());
}

// xterm's default 8-bit meta: Alt sets the top bit of the key's byte, which a UTF-8 locale sends
// as U+0080..U+00FF.
TEST(KeyDecoder, EightBitMetaIsAlt) {
  struct MetaCase {
    std::string_view bytes;
    bool utf8;
    std::vector<int> codes;
  };
  for (const MetaCase& c : std::vector<MetaCase>{
           {"\xb1\xb2", false, {12}},             {"\xc2\xb1\xc2\xb2", true, {12}},
           {"\xb2\xb5x", false, {25, 'x'}},       {"\xc2\xb2\xc2\xb5x", true, {25, 'x'}},
           {"\xf1", false, {0, 16}},               {"\xc3\xb1", true, {0, 16}},   // Alt+Q
           {"\xd1", false, {0, 16}},               {"\xc3\x91", true, {0, 16}},   // Alt+Shift+Q
           {"\xe9", false, {0, 23}},               {"\xc3\xa9", true, {0, 23}},   // Alt+I, also é
           {"\x1b" "1\xb2", false, {12}},          {"\xc2\xb1\x1b" "2", true, {12}},  // both forms in one number
           {"\xb2\xb7", false, {}},               {"\xc2\xb2\xc2\xb7", true, {}},   // 27 is no level
           {"\xadx", false, {'x'}},                {"\xc2\xadx", true, {'x'}},   // Alt+-: no code
           {"\x9bx", false, {'x'}},                {"\xc2\x9bx", true, {'x'}},   // Alt+Esc
           {"\xffx", false, {'x'}},                {"\xc2\x80x", true, {'x'}},
       }) {
    KeyDecoder decoder(DefaultEscapeDelay, c.utf8);
    std::vector<int> codes = Feed(decoder, c.bytes, 0);
    decoder.FeedTime(10000);
    for (int code : Drain(decoder)) codes.push_back(code);
    EXPECT_EQ(codes, c.codes) << testing::PrintToString(std::string(c.bytes)) << " utf8 " << c.utf8;
  }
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

// Alt+digits name a level: only 1 to 25 give a code. Any other number, however long, gives
// nothing, never a code that is some other key's (27 is Esc, 113 "q", 104 "h").
TEST(KeyDecoder, AltNumbersOnlyNameLevels) {
  ExpectTable({
      {"\x1b" "1\x1b" "2", {12}}, {"\x1b" "2\x1b" "5", {25}}, {"\x1b" "9", {9}},
      {"\x1b" "0\x1b" "0\x1b" "7", {7}},  // leading zeros
      {"\x1b" "0", {}}, {"\x1b" "2\x1b" "6", {}}, {"\x1b" "2\x1b" "7", {}},
      {"\x1b" "1\x1b" "1\x1b" "3", {}}, {"\x1b" "1\x1b" "0\x1b" "4", {}},
      {"\x1b" "2\x1b" "5\x1b" "6", {}}, {"\x1b" "2\x1b" "5\x1b" "7", {}},  // no wrapping at 256
      {"\x1b" "0x", {'x'}}, {"\x1b" "2\x1b" "7x", {'x'}},
  });
  std::string longRun;
  for (int i = 0; i < 40; ++i) longRun += i == 39 ? "\x1b" "2" : "\x1b" "9";
  EXPECT_EQ(DecodeAll(longRun), std::vector<int>{});
}

// The application keypad sends SS3 and a letter for each key; each acts as the key it stands
// for, so its Enter leaves the quick help. With Alt its digits make a level number.
TEST(KeyDecoder, ApplicationKeypadKeysAreTheKeysTheyStandFor) {
  ExpectTable({
      {"\x1bOM", {13}}, {"\x1bOp", {'0'}}, {"\x1bOq", {'1'}}, {"\x1bOu", {'5'}}, {"\x1bOy", {'9'}},
      {"\x1bOj", {'*'}}, {"\x1bOk", {'+'}}, {"\x1bOl", {','}}, {"\x1bOm", {'-'}}, {"\x1bOn", {'.'}},
      {"\x1bOo", {'/'}}, {"\x1bOX", {'='}}, {"\x1bOI", {9}}, {"\x1bO ", {' '}},
      {"\x1b\x1bOq\x1b\x1bOr", {12}}, {"\x1bO3q\x1bO3r", {12}},  // Alt+keypad 1, 2
      {"\x1b\x1bOM", {0, 166}}, {"\x1b\x1bOo", {0, 164}}, {"\x1b\x1bOm", {0, 74}},
      {"\x1b\x1bOnx", {'x'}}, {"\x1bO5Mx", {'x'}},  // no code with Alt, with Ctrl
      {"\x1bOA", {0, 72}}, {"\x1bOR", {0, 61}},        // SS3 cursor and PF keys stay those keys
      {"\x1b[Mx", {'x'}}, {"\x1b[qx", {'x'}},          // CSI alone is no keypad key
      // With a modifier xterm sends the keypad's keys as CSI 1;m and the letter.
      {"\x1b[1;3q\x1b[1;3r", {12}}, {"\x1b[1;3u", {5}}, {"\x1b[1;3M", {0, 166}}, {"\x1b[1;5qx", {'x'}},
  });
}

// Esc O is also Alt+Shift+O (Alt+O with Caps Lock) where Alt sends an Esc first: when nothing
// follows within the delay, or what follows cannot continue a sequence, it is Alt+O.
TEST(KeyDecoder, EscOAloneIsAltO) {
  ExpectTable({
      {"\x1bO", {0, 24}},
      {"\x1bO\x1b", {0, 24, 27}},        // then Esc
      {"\x1bO\x1bO", {0, 24, 0, 24}},
      {"\x1b\x1bO", {27, 0, 24}},        // Esc, then Alt+O
      {"\x1bO\r", {0, 24, 13}},
      {"\x1bOq", {'1'}},                  // a keypad key as before
  });
  KeyDecoder decoder;
  EXPECT_TRUE(Feed(decoder, "\x1bO", 0).empty());
  EXPECT_TRUE(decoder.Busy());
  decoder.FeedTime(DefaultEscapeDelay - 1);
  EXPECT_TRUE(Drain(decoder).empty());
  decoder.FeedTime(DefaultEscapeDelay);
  EXPECT_EQ(Drain(decoder), (std::vector<int>{0, 24}));
  EXPECT_FALSE(decoder.Busy());
}

// xterm's modifyOtherKeys reports a typewriter key with modifiers as CSI 27;m;c ~ (or CSI c;m u):
// each is the key the PC keyboard gives for that combination.
TEST(KeyDecoder, ModifiedTypewriterKeysAreThePcKeys) {
  ExpectTable({
      {"\x1b[27;3;49~\x1b[27;3;50~", {12}},  // Alt+1 Alt+2, also from the numeric keypad
      {"\x1b[27;3;113~", {0, 16}}, {"\x1b[27;4;81~", {0, 16}},  // Alt+Q, Alt+Shift+Q
      {"\x1b[27;9;57~", {9}},                                   // Meta+9
      {"\x1b[27;5;97~", {1}}, {"\x1b[27;6;65~", {1}}, {"\x1b[27;5;99~", {3}},  // Ctrl+A, Ctrl+Shift+A, Ctrl+C
      {"\x1b[27;5;92~", {KeyBreak}},                            // Ctrl+\ is the break key
      {"\x1b[27;5;13~", {10}},                                  // Ctrl+Enter
      {"\x1b[27;2;9~", {0, 15}},                                // Shift+Tab
      {"\x1b[27;2;65~", {'A'}}, {"\x1b[27;1;113~", {'q'}}, {"\x1b[27;2;27~", {27}},
      {"\x1b[49;3u\x1b[50;3u", {12}}, {"\x1b[97;5u", {1}}, {"\x1b[113u", {'q'}},  // the CSI u form
      {"\x1b[27;5;49~x", {'x'}}, {"\x1b[27;7;97~x", {'x'}},    // Ctrl+1, Ctrl+Alt+A: no code
      {"\x1b[27;3;233~x", {'x'}},                               // beyond ASCII
      {"\x1b\x1b[27;1;49~", {1}},                                // Esc first: with Alt
  });
}

// Bytes fed at one instant were read together: no escape delay, 0 included, splits them. Only a
// byte fed later than the deadline, or time reaching it, ends a sequence.
TEST(KeyDecoder, BytesOfOneInstantAreNeverSplit) {
  for (int delay : {0, 1, DefaultEscapeDelay, 1000}) {
    for (const Case& c : std::vector<Case>{
             {"\x1b[A", {0, 72}}, {"\x1b[21~", {0, 68}}, {"\x1bOM", {13}}, {"\x1bq", {0, 16}},
             {"\x1b\x1b[A", {0, 152}}, {"\x1b[[A", {0, 59}}, {"\x1b[A\x1b[C", {0, 72, 0, 77}},
         }) {
      KeyDecoder decoder(delay);
      EXPECT_EQ(Feed(decoder, c.bytes, 5000), c.codes) << "delay " << delay << " " << testing::PrintToString(std::string(c.bytes));
      EXPECT_FALSE(decoder.Busy());
    }
  }
  KeyDecoder decoder(0);
  Feed(decoder, "\x1b", 100);
  EXPECT_EQ(decoder.Deadline(), 100);
  decoder.FeedTime(100);  // time reaching the deadline ends the wait
  EXPECT_EQ(Drain(decoder), std::vector<int>{27});
  Feed(decoder, "\x1b", 200);
  EXPECT_EQ(Feed(decoder, "[A", 201), (std::vector<int>{27, '[', 'A'}));  // a later read
  KeyDecoder slow(DefaultEscapeDelay);
  Feed(slow, "\x1b", 0);
  EXPECT_EQ(Feed(slow, "[", DefaultEscapeDelay), std::vector<int>{});  // at the deadline: still one key
  EXPECT_EQ(Feed(slow, "A", 2 * DefaultEscapeDelay + 1), std::vector<int>{'A'});  // past it: cut short
}

// The terminal's answer to a status request comes at any moment, even inside a key's sequence:
// it is counted, never read as keys, and what the keys around it mean is untouched.
TEST(KeyDecoder, StatusAnswersAreCountedAndNeverKeys) {
  struct AnswerCase {
    std::string_view bytes;
    std::vector<int> codes;
    int answers;
  };
  for (const AnswerCase& c : std::vector<AnswerCase>{
           {"\x1b[0n", {}, 1},
           {"\x1b[0n\x1b[0n", {}, 2},
           {"a\x1b[0n=", {'a', '='}, 1},
           {"\x1b[A\x1b[0n\x1b[C", {0, 72, 0, 77}, 1},
           {"\x1b\x1b[0n", {27}, 1},                   // a lone Esc just before it
           {"\x1b" "1\x1b[0n\x1b" "2", {12}, 1},        // in the middle of an Alt number
           {"\x1b\x1b[0n[C", {0, 77}, 1},              // inside a key's sequence
           {"\x1b[\x1b[0nC", {0, 77}, 1},
           {"\x1b[1;\x1b[0n3A", {0, 152}, 1},
           {"\x1b\x1b[0n\x1b[A", {0, 152}, 1},          // Alt+Up, split
           {"\x1b[0\x1b[0nn", {}, 1},                   // and a sequence that is none
           {"\x1b[3n\x1b[5n\x1b[00n", {}, 0},          // other reports are no keys either
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    std::vector<int> codes = Feed(decoder, c.bytes, 0);
    decoder.FeedTime(10000);
    for (int code : Drain(decoder)) codes.push_back(code);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(decoder.TakeStatusAnswers(), c.answers);
    EXPECT_EQ(decoder.TakeStatusAnswers(), 0);
  }
}

}  // namespace
