// The key decoder on arbitrary bytes and pauses: it never crashes, every code it delivers is
// 0..255 (or the break), a 0 is always followed at once by a scan code of the PC table, Esc (27)
// comes only from an Esc byte (never from Alt digits), and once time has passed nothing is held
// back and no deadline lies in the past (no busy waiting).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "terminal/key_decoder.h"

namespace {

constexpr std::array<bool, 256> ScanCodes = [] {
  std::array<bool, 256> scans{};
  for (int code : {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 15, 133, 134}) scans[code] = true;
  for (int code = 59; code <= 68; ++code) scans[code] = true;    // F1-F10
  for (int code = 84; code <= 113; ++code) scans[code] = true;   // Shift, Ctrl, Alt+F1-F10
  for (int code = 16; code <= 25; ++code) scans[code] = true;    // Alt+Q..P
  for (int code = 30; code <= 38; ++code) scans[code] = true;    // Alt+A..L
  for (int code = 44; code <= 50; ++code) scans[code] = true;    // Alt+Z..M
  for (int code = 135; code <= 140; ++code) scans[code] = true;  // Shift, Ctrl, Alt+F11-F12
  for (int code : {151, 152, 153, 155, 157, 159, 160, 161, 162, 163}) scans[code] = true;  // Alt+editing keys
  for (int code : {55, 74, 78, 164, 165, 166}) scans[code] = true;  // Alt+keypad * - + / Tab Enter
  return scans;
}();

void Check(bool condition) {
  if (!condition) std::abort();
}

// Esc bytes fed so far, less those that made Alt+digit with a digit fed at the same instant, less
// the Esc codes delivered.
int unusedEscBytes = 0;

void DrainAndCheck(KeyDecoder& decoder) {
  while (decoder.HasCode()) {
    int code = decoder.TakeCode();
    Check(code == KeyBreak || (code >= 0 && code <= 255));
    if (code == 27) Check(--unusedEscBytes >= 0);
    if (code != 0) continue;
    Check(decoder.HasCode());
    int scan = decoder.TakeCode();
    Check(scan >= 0 && scan <= 255 && ScanCodes[scan]);
  }
}

}  // namespace

// Input: an option byte (UTF-8 input, escape delay), then pairs of (pause, byte): a pause with
// its top bit set lets time pass without a byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KeyDecoder decoder(data[0] & 0x3F, (data[0] & 0x80) != 0);
  KeyClock now = 0;
  unusedEscBytes = 0;
  bool lastWasEsc = false;
  for (size_t i = 1; i + 1 < size; i += 2) {
    now += data[i] & 0x7F;
    if (data[i] & 0x80) {
      decoder.FeedTime(now);
      lastWasEsc = false;
      KeyClock deadline = decoder.Deadline();
      Check(deadline == NoKeyDeadline || deadline > now);
    } else {
      uint8_t byte = data[i + 1];
      if (byte == 0x1B) ++unusedEscBytes;
      if (lastWasEsc && (data[i] & 0x7F) == 0 && byte >= '0' && byte <= '9') --unusedEscBytes;
      lastWasEsc = byte == 0x1B;
      decoder.FeedByte(byte, now);
    }
    DrainAndCheck(decoder);
  }
  now += 100000;
  decoder.FeedTime(now);
  DrainAndCheck(decoder);
  Check(decoder.Deadline() == NoKeyDeadline);
  // Only an unfinished character may still be held; it waits for its next byte, not for time.
  return 0;
}
