// Byte sequences of xterm-like terminals (and the Linux console's F1-F5) to PC key codes.
#include "terminal/key_decoder.h"

#include "console/pc_keyboard.h"

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Delete = 0x7F;

// The application keypad's keys besides the digits (SS3 p..y): SS3 and a final byte, the key's
// code, and its scan code with Alt (0 where the PC keyboard has none).
struct KeypadKey {
  uint8_t final;
  uint8_t code;
  uint8_t altScan;
};
constexpr std::array<KeypadKey, 10> KeypadKeys = {{
    {'M', EnterCode, ScanAltKeypadEnter}, {'I', TabCode, ScanAltTab}, {' ', ' ', 0},
    {'j', '*', ScanAltKeypadStar}, {'k', '+', ScanAltKeypadPlus}, {'l', ',', 0},
    {'m', '-', ScanAltKeypadMinus}, {'n', '.', 0}, {'o', '/', ScanAltKeypadSlash}, {'X', '=', 0},
}};

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
bool IsLetter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool IsParameterByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The number of "CSI n ~" keys: function keys 11-15, 17-21, 23, 24 are F1-F12.
int TildeFunctionNumber(int n) {
  if (n >= 11 && n <= 15) return n - 10;
  if (n >= 17 && n <= 21) return n - 11;
  if (n == 23 || n == 24) return n - 12;
  return 0;
}

int TildeEditingScan(int n) {
  switch (n) {
    case 1: case 7: return ScanHome;
    case 2: return ScanInsert;
    case 3: return ScanDelete;
    case 4: case 8: return ScanEnd;
    case 5: return ScanPageUp;
    case 6: return ScanPageDown;
    default: return 0;
  }
}

int LetterKeyScan(uint8_t final) {
  switch (final) {
    case 'A': return ScanUp;
    case 'B': return ScanDown;
    case 'C': return ScanRight;
    case 'D': return ScanLeft;
    case 'H': return ScanHome;
    case 'F': return ScanEnd;
    default: return 0;
  }
}

// Up to three decimal parameters separated by ';', -1 for those not given. False for anything
// else (private markers, more parameters, overlong numbers): such sequences are not keys of
// this table.
bool ParseParameters(const uint8_t* bytes, int length, std::array<int, 3>& values) {
  values.fill(-1);
  size_t target = 0;
  for (int i = 0; i < length; ++i) {
    uint8_t byte = bytes[i];
    if (byte == ';') {
      if (++target == values.size()) return false;
      continue;
    }
    if (!IsDigit(byte)) return false;
    int value = values[target] < 0 ? 0 : values[target];
    if (value > 999999) return false;
    values[target] = value * 10 + (byte - '0');
  }
  return true;
}

// Ctrl with a key of the typewriter keys, as the PC keyboard gives it: the letters and @ [ \ ] ^ _
// their control codes (Ctrl+\ the break key), Enter a line feed; -1 where it gives no code.
int ControlCodeOf(int character) {
  if (character >= 'a' && character <= 'z') return character - 'a' + 1;
  if (character >= '@' && character <= '_') return character - '@';
  if (character == '\r') return '\n';
  return -1;
}

}  // namespace

KeyDecoder::KeyDecoder(int escapeDelay, bool utf8Input)
    : escapeDelay_(escapeDelay < 0 ? 0 : escapeDelay), utf8Input_(utf8Input) {}

// The terminal's answer to a status request may come between any two bytes, even inside a key's
// sequence (the terminal or a program between it and us sends it as soon as it can). Its bytes
// are held while they may be one, and decoded as they came, each at its own time, once they are
// not: so the answer never shows as keys, nor changes what the keys around it mean.
void KeyDecoder::FeedByte(uint8_t byte, KeyClock now) {
  if (heldLength_ == 0 && byte != Esc) {
    DecodeByte(byte, now);
    return;
  }
  if (heldLength_ > 0 && now - 1 >= HeldDeadline()) ReleaseHeldBytes();
  if (byte != StatusAnswer[heldLength_]) {
    ReleaseHeldBytes();
    if (byte != Esc) {
      DecodeByte(byte, now);
      return;
    }
  }
  if (heldLength_ + 1 == static_cast<int>(StatusAnswer.size())) {
    heldLength_ = 0;
    ++statusAnswers_;
    return;
  }
  heldTimes_[heldLength_++] = now;
}

void KeyDecoder::ReleaseHeldBytes() {
  int length = heldLength_;
  heldLength_ = 0;
  for (int i = 0; i < length; ++i) DecodeByte(StatusAnswer[i], heldTimes_[i]);
}

void KeyDecoder::DecodeByte(uint8_t byte, KeyClock now) {
  // A byte read at a deadline still belongs to what came before it: with a delay of 0 the bytes of
  // one read all carry the time of its first.
  Expire(now - 1);
  if (byte == BreakByte) {
    state_ = State::Ground;
    altNumber_.Forget();
    Push(KeyBreak);
    return;
  }
  switch (state_) {
    case State::Ground: FeedGround(byte, now); break;
    case State::Escape: FeedEscape(byte, now); break;
    case State::EscapeEscape: FeedEscapeEscape(byte, now); break;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction: FeedSequence(byte, now); break;
    case State::Utf8: FeedUtf8(byte, now); break;
  }
}

void KeyDecoder::FeedTime(KeyClock now) {
  if (heldLength_ > 0) {
    if (now < HeldDeadline()) {  // a sequence going on waits for the bytes held: they came in time
      if (altNumber_.Pending() && now >= altDeadline_) FlushAltNumber();
      return;
    }
    ReleaseHeldBytes();
  }
  Expire(now);
}

KeyClock KeyDecoder::HeldDeadline() const { return heldTimes_[heldLength_ - 1] + escapeDelay_; }

int KeyDecoder::TakeCode() {
  if (count_ == 0) return KeyBreak;
  int code = queue_[head_];
  head_ = (head_ + 1) % static_cast<int>(queue_.size());
  --count_;
  return code;
}

KeyClock KeyDecoder::Deadline() const {
  KeyClock deadline = NoKeyDeadline;
  bool inSequence = state_ != State::Ground && state_ != State::Utf8;
  if (heldLength_ > 0)
    deadline = HeldDeadline();
  else if (inSequence)
    deadline = sequenceDeadline_;
  if (altNumber_.Pending() && (deadline == NoKeyDeadline || altDeadline_ < deadline)) deadline = altDeadline_;
  return deadline;
}

bool KeyDecoder::Busy() const { return state_ != State::Ground || altNumber_.Pending() || heldLength_ > 0; }

// Once `now` reaches the deadline a lone Esc becomes the Esc key, Esc Esc two of them (Esc pressed
// twice), and a sequence cut short is dropped whole.
void KeyDecoder::Expire(KeyClock now) {
  if (altNumber_.Pending() && now >= altDeadline_) FlushAltNumber();
  if (now < sequenceDeadline_) return;
  switch (state_) {
    case State::Escape:
      state_ = State::Ground;
      DeliverCode(EscCode);
      break;
    case State::EscapeEscape:
      state_ = State::Ground;
      DeliverCode(EscCode);
      Push(EscCode);
      break;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction:
      if (IsLoneSs3()) {
        DeliverAltO();
        break;
      }
      state_ = State::Ground;
      FlushAltNumber();
      break;
    case State::Ground:
    case State::Utf8: break;
  }
}

void KeyDecoder::FeedGround(uint8_t byte, KeyClock now) {
  if (byte == Esc) {
    state_ = State::Escape;
    sequenceDeadline_ = now + escapeDelay_;
  } else if (byte == Delete) {
    DeliverCode(BackspaceCode);
  } else if (byte == 0) {
    // Ctrl+Space sends NUL; alone it would take the next key for a scan code.
    FlushAltNumber();
  } else if (byte < 0x80) {
    DeliverCode(byte);
  } else if (!utf8Input_) {
    FeedAltKey(static_cast<uint8_t>(byte & 0x7F), now);  // 8-bit meta: Alt sets the top bit
  } else {
    // U+0080..U+00FF are 8-bit meta too (xterm sends Alt+1 as U+00B1); any other character
    // beyond ASCII has no key code on the PC keyboard and is dropped whole.
    utf8Lead_ = byte;
    utf8Remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (byte != 0xC2 && byte != 0xC3) FlushAltNumber();
    if (utf8Remaining_ > 0) state_ = State::Utf8;
  }
}

void KeyDecoder::FeedUtf8(uint8_t byte, KeyClock now) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::Ground;  // a broken character is dropped; this byte starts afresh
    FeedGround(byte, now);
    return;
  }
  if (--utf8Remaining_ > 0) return;
  state_ = State::Ground;
  if (utf8Lead_ == 0xC2 || utf8Lead_ == 0xC3)
    FeedAltKey(static_cast<uint8_t>((utf8Lead_ & 0x01) << 6 | (byte & 0x3F)), now);
}

void KeyDecoder::FeedEscape(uint8_t byte, KeyClock now) {
  if (byte == '[') {
    StartSequence(State::Csi, false, now);
  } else if (byte == 'O') {
    StartSequence(State::Ss3, false, now);
  } else if (byte == Esc) {
    state_ = State::EscapeEscape;
    sequenceDeadline_ = now + escapeDelay_;
  } else {
    state_ = State::Ground;
    FeedAltKey(byte, now);
  }
}

// Alt with a key that sends a sequence arrives as Esc and the sequence. Anything else after Esc Esc
// means the first Esc was a key of its own.
void KeyDecoder::FeedEscapeEscape(uint8_t byte, KeyClock now) {
  if (byte == '[') {
    StartSequence(State::Csi, true, now);
  } else if (byte == 'O') {
    StartSequence(State::Ss3, true, now);
  } else {
    DeliverCode(EscCode);
    FeedEscape(byte, now);
  }
}

void KeyDecoder::StartSequence(State state, bool alt, KeyClock now) {
  state_ = state;
  sequenceWithAlt_ = alt;
  sequenceDeadline_ = now + escapeDelay_;
  parameterLength_ = 0;
  parameterOverflow_ = false;
}

// Alt with a key that sends one byte (Esc before it, or 8-bit meta): digits make an Alt number,
// letters give their scan codes; the PC table has no code for the rest here.
void KeyDecoder::FeedAltKey(uint8_t byte, KeyClock now) {
  if (IsDigit(byte))
    AddAltDigit(byte - '0', now);
  else if (IsLetter(byte))
    DeliverScan(LetterScans[(byte | 0x20) - 'a']);
  else
    FlushAltNumber();
}

void KeyDecoder::FeedSequence(uint8_t byte, KeyClock now) {
  sequenceDeadline_ = now + escapeDelay_;
  if (state_ == State::LinuxFunction) {
    state_ = State::Ground;
    if (byte >= 'A' && byte <= 'E')
      DeliverScan(FunctionKeyScan(byte - 'A' + 1, sequenceWithAlt_ ? AltModifier : NoModifier));
    else
      FlushAltNumber();
    return;
  }
  if (state_ == State::Csi && parameterLength_ == 0 && !parameterOverflow_ && byte == '[') {
    state_ = State::LinuxFunction;
    return;
  }
  if (state_ == State::Ss3 && parameterLength_ == 0 && byte == ' ') {
    FinishSequence(byte, now);  // the keypad's space bar, the one key whose final is a blank
    return;
  }
  if (IsParameterByte(byte)) {
    if (parameterLength_ < static_cast<int>(parameters_.size()))
      parameters_[parameterLength_++] = byte;
    else
      parameterOverflow_ = true;
    return;
  }
  if (IsFinalByte(byte)) {
    FinishSequence(byte, now);
    return;
  }
  // A control byte or a non-ASCII byte cannot be part of a sequence: the sequence so far is
  // dropped and the byte read afresh.
  if (IsLoneSs3())
    DeliverAltO();
  else
    FlushAltNumber();
  state_ = State::Ground;
  FeedGround(byte, now);
}

// Esc O that nothing completes is Alt+Shift+O (Alt+O with Caps Lock) where Alt sends an Esc
// first; after Esc Esc, an Esc and then that.
bool KeyDecoder::IsLoneSs3() const { return state_ == State::Ss3 && parameterLength_ == 0 && !parameterOverflow_; }

void KeyDecoder::DeliverAltO() {
  state_ = State::Ground;
  if (sequenceWithAlt_) DeliverCode(EscCode);
  DeliverScan(LetterScans['o' - 'a']);
}

void KeyDecoder::FinishSequence(uint8_t final, KeyClock now) {
  bool csi = state_ == State::Csi;
  state_ = State::Ground;
  std::array<int, 3> values;
  if (parameterOverflow_ || !ParseParameters(parameters_.data(), parameterLength_, values)) {
    FlushAltNumber();
    return;
  }
  if (csi && FinishOtherKey(final, values, now)) return;
  int first = values[0], second = values[1];
  if (values[2] >= 0) {
    FlushAltNumber();
    return;
  }
  // CSI 1;m X carries the modifier second; SS3 m X (an older form) carries it first.
  int modifier = csi ? (second < 0 ? NoModifier : second) : (first < 0 ? NoModifier : first);
  bool firstIsOneOrNone = csi ? (first < 0 || first == 1) : second < 0;
  // After Esc Esc the key is the sequence's key with Alt; a modifier of its own as well is not a
  // key of the table.
  if (sequenceWithAlt_) modifier = modifier == NoModifier ? AltModifier : OtherModifiers;
  // The keypad sends SS3 and its letter; with a modifier xterm makes that CSI 1;m and the letter.
  bool keypadForm = csi ? first == 1 && second >= 0 : firstIsOneOrNone;
  if (keypadForm && FinishKeypadKey(final, modifier, now)) return;
  int scan = 0;
  if (final == '~' && csi) {
    int function = TildeFunctionNumber(first);
    scan = function ? FunctionKeyScan(function, modifier) : EditingKeyScan(TildeEditingScan(first), modifier);
  } else if (final >= 'P' && final <= 'S' && firstIsOneOrNone) {
    scan = FunctionKeyScan(final - 'P' + 1, modifier);
  } else if (final == 'Z' && csi && first < 0 && second < 0) {
    scan = modifier == NoModifier ? ScanShiftTab : 0;
  } else if (firstIsOneOrNone) {
    scan = EditingKeyScan(LetterKeyScan(final), modifier);
  }
  if (scan)
    DeliverScan(scan);
  else
    FlushAltNumber();
}

// A typewriter key with modifiers as xterm reports it when asked to (modifyOtherKeys): CSI 27;m;c ~,
// or CSI c;m u, c the character. It acts as the PC keyboard's key with those modifiers: Alt with
// a digit or letter as Alt does, Ctrl as the control code. True when the sequence has that form.
bool KeyDecoder::FinishOtherKey(uint8_t final, const std::array<int, 3>& values, KeyClock now) {
  int character, modifier;
  if (final == '~' && values[0] == 27 && values[1] >= 1 && values[2] >= 0) {
    character = values[2];
    modifier = values[1];
  } else if (final == 'u' && values[0] >= 0 && values[0] != 1 && values[2] < 0) {  // CSI 1;m u: keypad 5
    character = values[0];
    modifier = values[1] < 0 ? NoModifier : values[1];
  } else {
    return false;
  }
  int bits = modifier - 1;
  bool alt = (bits & (AltBit | MetaBit)) != 0 || sequenceWithAlt_;
  bool ctrl = (bits & CtrlBit) != 0;
  if (character >= 0x80 || (alt && ctrl)) {
    FlushAltNumber();
  } else if (alt) {
    FeedAltKey(static_cast<uint8_t>(character), now);
  } else if (ctrl) {
    int code = ControlCodeOf(character);
    if (code < 0)
      FlushAltNumber();
    else
      FeedTypedByte(static_cast<uint8_t>(code), now);
  } else if (character == '\t' && (bits & ShiftBit)) {
    DeliverScan(ScanShiftTab);
  } else {
    FeedTypedByte(static_cast<uint8_t>(character), now);
  }
  return true;
}

// A byte as if typed alone: the break key breaks, anything else is read as in the ground state.
void KeyDecoder::FeedTypedByte(uint8_t byte, KeyClock now) {
  if (byte == BreakByte) {
    altNumber_.Forget();
    Push(KeyBreak);
    return;
  }
  if (byte == Esc) {
    DeliverCode(EscCode);
    return;
  }
  FeedGround(byte, now);
}

// The application keypad: its keys act as the keys they stand for. True when `final` is one of
// them, delivered or, with a modifier the PC table has no code for, dropped.
bool KeyDecoder::FinishKeypadKey(uint8_t final, int modifier, KeyClock now) {
  if (final >= 'p' && final <= 'y') {
    int digit = final - 'p';
    if (modifier == NoModifier)
      DeliverCode('0' + digit);
    else if (modifier == AltModifier)
      AddAltDigit(digit, now);  // Alt and the level number on the keypad, the PC way
    else
      FlushAltNumber();
    return true;
  }
  for (const KeypadKey& key : KeypadKeys) {
    if (key.final != final) continue;
    if (modifier == NoModifier)
      DeliverCode(key.code);
    else if (modifier == AltModifier && key.altScan != 0)
      DeliverScan(key.altScan);
    else
      FlushAltNumber();
    return true;
  }
  return false;
}

void KeyDecoder::AddAltDigit(int digit, KeyClock now) {
  altNumber_.AddDigit(digit);
  altDeadline_ = now + AltNumberPause;
}

// Digits typed with Alt count as one code once a key that is not an Alt digit arrives, or after
// a pause: the terminal reports no release of Alt. Only a level number, 1 to 25, is a code; any
// other number gives nothing.
void KeyDecoder::FlushAltNumber() {
  if (int level = altNumber_.Take(); level != 0) Push(level);
}

void KeyDecoder::DeliverCode(int code) {
  FlushAltNumber();
  Push(code);
}

void KeyDecoder::DeliverScan(int scan) {
  FlushAltNumber();
  if (count_ + 2 > static_cast<int>(queue_.size())) return;  // never half a key
  Push(0);
  Push(scan);
}

void KeyDecoder::Push(int code) {
  if (count_ == static_cast<int>(queue_.size())) return;  // the backend takes each key before feeding on
  queue_[(head_ + count_) % static_cast<int>(queue_.size())] = code;
  ++count_;
}
