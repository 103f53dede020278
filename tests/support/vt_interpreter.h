// A small VT interpreter for tests: bytes in, a grid of cells out. It understands what the
// painter may send: cursor address and movement, cursor save and restore, SGR (colours of the
// palette and direct red-green-blue ones, bold, reverse, reset, the PC font of ansi and cygwin),
// erase (clear, line end, screen end), the character sets and SO/SI with the terminal's acsc
// mapping, auto margins (and DECAWM off), inserting (ICH, insert mode) and UTF-8, and it keeps
// the modes set (DEC private modes with xterm's save and restore, the keypad's mode,
// modifyOtherKeys); status requests are counted. Whatever else arrives is kept in `unknown`, so
// a test can fail on it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// A direct colour: this bit and its red-green-blue value.
constexpr int VtRgb = 1 << 24;

struct VtCell {
  char32_t glyph = U' ';
  int foreground = -1;  // ANSI colour 0-255, VtRgb | value for a direct one, -1 the terminal's default
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

struct VtSettings {
  int rows = 25;
  int columns = 80;
  bool utf8 = true;              // else every byte is one character, 80h and above shown as U+FFFD
  bool backColorErase = false;   // erasing fills with the background in force
  bool newlineGlitch = true;     // xenl: the cursor waits at the right margin
  std::string altCharsetPairs;   // acsc: VT100 letter, then the character that draws it
};

class VtInterpreter {
 public:
  explicit VtInterpreter(const VtSettings& settings);

  void Feed(std::string_view bytes);

  const VtCell& Cell(int row, int column) const { return cells_[static_cast<size_t>(row * settings_.columns + column)]; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  // Escape sequences and control bytes it did not understand, in order.
  std::vector<std::string> unknown;
  // Status requests (Esc [ 5 n) seen so far.
  int statusRequests = 0;

  // DEC private modes set (true) or reset (false) so far; a mode never named is absent.
  std::map<int, bool> privateModes;
  bool insertMode = false;         // CSI 4 h ... CSI 4 l: a character pushes the rest of its row right
  bool applicationKeypad = false;  // ESC = ... ESC >
  int modifyOtherKeys = 0;         // CSI > 4 ; n m; 0 also after CSI > 4 m, the user's own

 private:
  void Control(unsigned char byte);
  void Escape(unsigned char byte);
  void ControlSequence(unsigned char final);
  void Select(const std::string& parameters);
  void SetModes(const std::string& parameters, unsigned char final);
  void Print(char32_t glyph);
  void EraseCells(int from, int to);  // cell indexes, `to` excluded
  void LineFeed();
  char32_t LineDrawing(unsigned char byte) const;
  VtCell Blank() const;

  VtSettings settings_;
  std::vector<VtCell> cells_;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;
  VtCell pen_;
  bool lineDrawing_[2] = {false, false};  // G0, G1
  int shifted_ = 0;                       // 0: G0 in use, 1: G1 (after SO)
  bool pcFont_ = false;                   // SGR 11: bytes drawn through acsc, as the PC's font
  int savedRow_ = 0, savedColumn_ = 0;    // ESC 7, for ESC 8

  enum class State { Ground, Escape, Designate, Csi } state_ = State::Ground;
  int designating_ = 0;
  std::string sequence_;
  char32_t utf8Code_ = 0;
  int utf8Remaining_ = 0;
  std::map<int, bool> savedModes_;  // by CSI ? n s, for CSI ? n r
};
