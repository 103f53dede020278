// Turns the bytes a terminal sends into the key codes of a PC keyboard: a character code, or 0
// followed by the key's scan code. Plain code fed bytes and a clock, so it is tested without a
// terminal; the terminal backend feeds it what it reads.
#pragma once

#include <array>
#include <cstdint>

#include "console/console_backend.h"
#include "console/pc_keyboard.h"

// Milliseconds on a monotonic clock; the decoder only compares and adds them.
using KeyClock = int64_t;
constexpr KeyClock NoKeyDeadline = -1;

// How long a lone Esc waits for the rest of a sequence. ncurses waits a whole second by default.
constexpr int DefaultEscapeDelay = 25;
// How long digits typed with Alt wait for one more digit before they count as one code.
constexpr int AltNumberPause = 500;

// The break key, Ctrl+\ .
constexpr uint8_t BreakByte = 0x1C;

// What a terminal answers to a status request (Esc [ 5 n): "ready".
constexpr std::array<uint8_t, 4> StatusAnswer = {0x1B, '[', '0', 'n'};

class KeyDecoder {
 public:
  explicit KeyDecoder(int escapeDelay = DefaultEscapeDelay, bool utf8Input = true);

  // One byte from the terminal, read at `now`. Bytes that arrived together (one read) are fed
  // with the same `now` and are never split, whatever the escape delay: only a byte read later
  // than a deadline finds it passed.
  void FeedByte(uint8_t byte, KeyClock now);
  // Time has passed without a byte: a lone Esc or a pause after Alt digits delivers its code
  // once `now` has reached its deadline.
  void FeedTime(KeyClock now);

  bool HasCode() const { return count_ > 0; }
  // The next code, 0..255, or KeyBreak for the break key. Only when HasCode().
  int TakeCode();

  // How many answers to a status request (Esc [ 0 n) have arrived since the last call. They are
  // no keys: they only tell the terminal backend that the terminal has taken what went before.
  int TakeStatusAnswers() {
    int answers = statusAnswers_;
    statusAnswers_ = 0;
    return answers;
  }

  // How many bytes of what may be a status answer are held back now (its first ones).
  int HeldAnswerLength() const { return heldLength_; }

  // When FeedTime should next be called, or NoKeyDeadline when nothing waits for time.
  KeyClock Deadline() const;
  // True while an unfinished sequence, an Alt number or what may be a status answer is held back.
  bool Busy() const;

 private:
  // EscapeEscape: Esc Esc, which is Alt with a key that sends a sequence, or Esc pressed twice.
  enum class State { Ground, Escape, EscapeEscape, Csi, Ss3, LinuxFunction, Utf8 };

  void ReleaseHeldBytes();
  KeyClock HeldDeadline() const;
  void DecodeByte(uint8_t byte, KeyClock now);
  void Expire(KeyClock now);
  void FeedGround(uint8_t byte, KeyClock now);
  void FeedEscape(uint8_t byte, KeyClock now);
  void FeedEscapeEscape(uint8_t byte, KeyClock now);
  void StartSequence(State state, bool alt, KeyClock now);
  void FeedSequence(uint8_t byte, KeyClock now);
  void FeedUtf8(uint8_t byte, KeyClock now);
  void FeedAltKey(uint8_t byte, KeyClock now);
  void FinishSequence(uint8_t final, KeyClock now);
  bool FinishOtherKey(uint8_t final, const std::array<int, 3>& values, KeyClock now);
  void FeedTypedByte(uint8_t byte, KeyClock now);
  bool FinishKeypadKey(uint8_t final, int modifier, KeyClock now);
  bool IsLoneSs3() const;
  void DeliverAltO();
  void AddAltDigit(int digit, KeyClock now);
  void FlushAltNumber();
  void DeliverCode(int code);
  void DeliverScan(int scan);
  void Push(int code);

  int escapeDelay_;
  bool utf8Input_;

  State state_ = State::Ground;
  KeyClock sequenceDeadline_ = NoKeyDeadline;
  std::array<uint8_t, 16> parameters_{};  // parameter bytes of a CSI or SS3 sequence
  int parameterLength_ = 0;
  bool parameterOverflow_ = false;
  bool sequenceWithAlt_ = false;  // the sequence came after Esc Esc
  int utf8Remaining_ = 0;
  uint8_t utf8Lead_ = 0;

  AltNumber altNumber_;
  KeyClock altDeadline_ = NoKeyDeadline;

  int statusAnswers_ = 0;
  std::array<KeyClock, 3> heldTimes_{};  // the bytes held are the answer's first heldLength_
  int heldLength_ = 0;

  std::array<int, 16> queue_{};
  int head_ = 0;
  int count_ = 0;
};
