/*
 * Turns terminal output bytes into a grid of cells with a state machine that keeps its place
 * between Feed calls, so a sequence may arrive in pieces. In the ground state bytes become glyphs
 * or controls; ESC leads to a short escape, a character set choice or a control sequence, gathered
 * until its final byte runs it. Colours and attributes collect in a pen that Print copies into the
 * cell under the cursor. Printing, movement and erasing share that cursor and its pending wrap.
 */
#include "support/vt_interpreter.h"

#include <algorithm>
#include <cstdlib>

VtInterpreter::VtInterpreter(const VtSettings& settings)
    : settings_(settings), cells_(static_cast<size_t>(settings.rows * settings.columns)) {}

void VtInterpreter::Feed(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Escape: Escape(byte); continue;
      case State::Designate:
        lineDrawing_[designating_] = byte == '0';
        if (byte != '0' && byte != 'B') unknown.push_back(std::string("ESC charset ") + static_cast<char>(byte));
        state_ = State::Ground;
        continue;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          ControlSequence(byte);
          state_ = State::Ground;
        } else {
          sequence_.push_back(static_cast<char>(byte));
        }
        continue;
      case State::Ground: break;
    }
    if (utf8Remaining_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        utf8Code_ = utf8Code_ << 6 | (byte & 0x3F);
        if (--utf8Remaining_ == 0) Print(utf8Code_);
        continue;
      }
      // A character cut short shows as one U+FFFD; the byte that broke it is then handled below as
      // usual, so an ESC there still starts a sequence.
      utf8Remaining_ = 0;
      Print(U'\uFFFD');
    }
    if (byte < 0x20 || byte == 0x7F) {
      Control(byte);
    } else if (pcFont_) {
      // In the PC font bytes from 80h up are glyphs of their own, so this branch must come before
      // UTF-8 decoding.
      Print(byte < 0x80 ? byte : LineDrawing(byte));
    } else if (byte < 0x80) {
      Print(lineDrawing_[shifted_] ? LineDrawing(byte) : byte);
    } else if (!settings_.utf8) {
      Print(U'\uFFFD');
    } else if ((byte & 0xE0) == 0xC0) {
      utf8Code_ = byte & 0x1F, utf8Remaining_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      utf8Code_ = byte & 0x0F, utf8Remaining_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      utf8Code_ = byte & 0x07, utf8Remaining_ = 3;
    } else {
      Print(U'\uFFFD');
    }
  }
}

void VtInterpreter::Control(unsigned char byte) {
  switch (byte) {
    case 0x1B: state_ = State::Escape; return;
    // Dropping the pending wrap makes the next glyph overwrite this row instead of starting the
    // one below.
    case '\r': column_ = 0, wrapPending_ = false; return;
    case '\n': LineFeed(); return;
    case '\b': if (column_ > 0) --column_; wrapPending_ = false; return;
    case 0x0E: shifted_ = 1; return;  // SO
    case 0x0F: shifted_ = 0; return;  // SI
    case 0x07: return;
    default: unknown.push_back("control " + std::to_string(byte));
  }
}

void VtInterpreter::Escape(unsigned char byte) {
  state_ = State::Ground;
  switch (byte) {
    case '[': state_ = State::Csi, sequence_.clear(); return;
    case '(': state_ = State::Designate, designating_ = 0; return;
    case ')': state_ = State::Designate, designating_ = 1; return;
    case '7': savedRow_ = row_, savedColumn_ = column_; return;
    case '8': row_ = savedRow_, column_ = savedColumn_, wrapPending_ = false; return;
    case '=': applicationKeypad = true; return;
    case '>': applicationKeypad = false; return;
    default: unknown.push_back(std::string("ESC ") + static_cast<char>(byte));
  }
}

void VtInterpreter::ControlSequence(unsigned char final) {
  // This test comes before the one for 'm', since CSI > 4 ; n m would otherwise be read as
  // colours.
  if (!sequence_.empty() && (sequence_[0] == '?' || sequence_[0] == '>')) {
    SetModes(sequence_, final);
    return;
  }
  if (final == 'm') {
    Select(sequence_);
    return;
  }
  std::vector<int> parameters;
  const std::string& text = sequence_;
  size_t start = 0;
  // The <= lets empty text, or the end after a last ';', still give a 0: "5;" becomes 5 and 0.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    parameters.push_back(end > start ? std::atoi(text.substr(start, end - start).c_str()) : 0);
    start = end + 1;
  }
  // A 0 counts as left out, so ESC [ H goes to row 1, column 1 and ESC [ 0 A moves up one row.
  auto parameter = [&](size_t i, int fallback) { return i < parameters.size() && parameters[i] != 0 ? parameters[i] : fallback; };
  if ((final == 'h' || final == 'l') && text == "4") {  // insert mode (IRM)
    insertMode = final == 'h';
    return;
  }
  if (final == 'h' || final == 'l' || final == 't') return;  // modes: nothing on the grid
  if (final == 'n' && text == "5") {  // a status request: the test answers it, or not
    ++statusRequests;
    return;
  }
  // The modes, status requests and SGR above return before this, so a colour change at the right
  // margin keeps the pending wrap; whatever reaches here cancels it.
  wrapPending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      // Positions are 1-based in the sequence and 0-based here, held to the grid: 99;5 with 25
      // rows gives row_ 24, column_ 4.
      row_ = std::min(parameter(0, 1), settings_.rows) - 1;
      column_ = std::min(parameter(1, 1), settings_.columns) - 1;
      return;
    case 'A': row_ = std::max(row_ - parameter(0, 1), 0); return;
    case 'B': row_ = std::min(row_ + parameter(0, 1), settings_.rows - 1); return;
    case 'C': column_ = std::min(column_ + parameter(0, 1), settings_.columns - 1); return;
    case 'D': column_ = std::max(column_ - parameter(0, 1), 0); return;
    case '@': {  // insert blanks at the cursor, the rest of the row pushed right
      int lineStart = row_ * settings_.columns;
      // The limit keeps the shift inside the row: at column_ 78 of 80, a count of 5 becomes 2, so
      // nothing moves and both cells are blanked.
      int count = std::min(parameter(0, 1), settings_.columns - column_);
      auto first = cells_.begin() + lineStart + column_, end = cells_.begin() + lineStart + settings_.columns;
      std::move_backward(first, end - count, end);
      EraseCells(lineStart + column_, lineStart + column_ + count);
      return;
    }
    case 'K': {
      int here = row_ * settings_.columns + column_;
      int lineStart = row_ * settings_.columns;
      // Mode 0 erases from the cursor on, 1 up to and including the cursor, hence here + 1, and
      // other values the whole row.
      int mode = parameter(0, 0);
      if (mode == 0) EraseCells(here, lineStart + settings_.columns);
      else if (mode == 1) EraseCells(lineStart, here + 1);
      else EraseCells(lineStart, lineStart + settings_.columns);
      return;
    }
    case 'J': {
      int here = row_ * settings_.columns + column_;
      int mode = parameter(0, 0);
      if (mode == 0) EraseCells(here, static_cast<int>(cells_.size()));
      else if (mode == 1) EraseCells(0, here + 1);
      else EraseCells(0, static_cast<int>(cells_.size()));
      return;
    }
    default: unknown.push_back("CSI " + sequence_ + static_cast<char>(final));
  }
}

// Parameters separated by ';', each with sub-parameters after ':' (38:2::r:g:b); an empty one
// is 0, and -1 stands for a sub-parameter left out.
std::vector<std::vector<int>> SplitParameters(const std::string& text) {
  std::vector<std::vector<int>> parameters(1);
  std::string number;
  auto take = [&] { parameters.back().push_back(number.empty() ? -1 : std::atoi(number.c_str())), number.clear(); };
  for (char c : text) {
    if (c == ';') take(), parameters.emplace_back();
    else if (c == ':') take();
    else number += c;
  }
  take();
  // Only a parameter's first value turns from -1 to 0: "1;;3" gives 1, 0, 3, but "38:2::9:8:7"
  // keeps -1 in the third place, which Select counts on.
  for (auto& parameter : parameters)
    if (parameter[0] < 0) parameter[0] = 0;
  return parameters;
}

// Private modes: CSI ? n h / l set and reset, CSI ? n s / r save and restore (xterm's); and
// CSI > 4 ; n m modifyOtherKeys.
void VtInterpreter::SetModes(const std::string& sequence, unsigned char final) {
  std::vector<std::vector<int>> parameters = SplitParameters(sequence.substr(1));
  if (sequence[0] == '>') {
    if (final == 'm' && parameters[0][0] == 4)
      modifyOtherKeys = parameters.size() > 1 ? parameters[1][0] : 0;
    else
      unknown.push_back("CSI " + sequence + static_cast<char>(final));
    return;
  }
  for (const auto& parameter : parameters) {
    int mode = parameter[0];
    switch (final) {
      case 'h': privateModes[mode] = true; break;
      case 'l': privateModes[mode] = false; break;
      case 's':
        // A mode never named has no value to save; the check also keeps the [] lookup from adding
        // it to the map.
        if (privateModes.count(mode)) savedModes_[mode] = privateModes[mode];
        break;
      case 'r':
        if (savedModes_.count(mode)) privateModes[mode] = savedModes_[mode];
        break;
      default: return;  // the cursor's shape and the like: nothing on the grid
    }
  }
}

// Parameters act in order on the same pen, so "0;1;31" resets, then sets bold and foreground 1;
// empty text is a lone 0 and resets too.
void VtInterpreter::Select(const std::string& text) {
  std::vector<std::vector<int>> parameters = SplitParameters(text);
  for (size_t i = 0; i < parameters.size(); ++i) {
    int p = parameters[i][0];
    if (p == 0) {
      pen_ = VtCell{};
    } else if (p == 10 || p == 11) {  // the primary font, or the PC's own: code page 437 bytes
      pcFont_ = p == 11;
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = p - 30;
    } else if (p == 39) {
      pen_.foreground = -1;
    } else if (p >= 40 && p <= 47) {
      pen_.background = p - 40;
    } else if (p == 49) {
      pen_.background = -1;
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen_.background = p - 100 + 8;
    } else if (p == 38 || p == 48) {
      int& colour = p == 38 ? pen_.foreground : pen_.background;
      // Either 38;5;n and 38;2;r;g;b, or the same as sub-parameters: 38:5:n, 38:2::r:g:b
      // (with a colour space left empty) and 38:2:r:g:b.
      std::vector<int> values(parameters[i].begin() + 1, parameters[i].end());
      // Without sub-parameters the colour's values are the parameters that follow, four at most.
      // Some may belong to the next attribute: "38;5;208;1" gathers 5, 208 and 1 but skips only
      // two, so the loop goes on to bold.
      if (values.empty())
        for (size_t k = i + 1; k < parameters.size() && k <= i + 4; ++k) values.push_back(parameters[k][0]);
      bool separate = parameters[i].size() == 1;
      if (!values.empty() && values[0] == 5 && values.size() >= 2) {
        colour = values[1];
        if (separate) i += 2;
      } else if (!values.empty() && values[0] == 2 && (values.size() == 4 || values.size() == 5)) {
        // With five values the second is the colour space and is passed over: 38:2::255:128:0
        // gives VtRgb with FF8000h.
        size_t first = values.size() == 5 && !separate ? 2 : 1;
        colour = VtRgb | values[first] << 16 | values[first + 1] << 8 | values[first + 2];
        if (separate) i += 4;
      } else {
        unknown.push_back("SGR " + text);
        return;
      }
    } else {
      unknown.push_back("SGR " + std::to_string(p));
    }
  }
}

VtCell VtInterpreter::Blank() const {
  VtCell blank;
  if (settings_.backColorErase) blank.background = pen_.background;
  return blank;
}

void VtInterpreter::EraseCells(int from, int to) {
  for (int i = from; i < to; ++i) cells_[static_cast<size_t>(i)] = Blank();
}

void VtInterpreter::LineFeed() {
  wrapPending_ = false;
  if (row_ + 1 < settings_.rows) {
    ++row_;
    return;
  }
  // On the last row the grid scrolls: the top row goes and a blank one is added, so the size and
  // row_ stay the same.
  cells_.erase(cells_.begin(), cells_.begin() + settings_.columns);
  cells_.insert(cells_.end(), static_cast<size_t>(settings_.columns), Blank());
}

void VtInterpreter::Print(char32_t glyph) {
  // The wrap is put off until another glyph comes: 80 glyphs fill an 80-column row, and only the
  // 81st moves down. This lets the bottom right cell be filled without scrolling.
  if (wrapPending_) {
    column_ = 0;
    LineFeed();
  }
  VtCell cell = pen_;
  cell.glyph = glyph;
  // Taken after the wrap, which moves the cursor. In insert mode the cells from here on shift
  // right and the row's last one is lost.
  auto here = cells_.begin() + row_ * settings_.columns + column_;
  auto rowEnd = cells_.begin() + (row_ + 1) * settings_.columns;
  if (insertMode) std::move_backward(here, rowEnd - 1, rowEnd);
  *here = cell;
  bool autoWrap = privateModes.count(7) == 0 || privateModes.at(7);  // DECAWM, on unless reset
  if (column_ + 1 < settings_.columns) {
    ++column_;
  } else if (!autoWrap) {
    // the cursor stays in the last column, which the next character overwrites
  } else if (settings_.newlineGlitch) {
    wrapPending_ = true;
  } else {
    column_ = 0;
    LineFeed();
  }
}

// The VT100 meaning of a character drawn in the line-drawing set, through the terminal's acsc.
char32_t VtInterpreter::LineDrawing(unsigned char byte) const {
  // Pairs are searched from the drawn character back to its VT100 letter: with a pair of 'q' and
  // C4h, byte C4h finds 'q' and gives U+2500. The last match wins.
  char letter = 0;
  for (size_t i = 0; i + 1 < settings_.altCharsetPairs.size(); i += 2)
    if (static_cast<unsigned char>(settings_.altCharsetPairs[i + 1]) == byte) letter = settings_.altCharsetPairs[i];
  switch (letter) {
    case 'a': return U'\u2592';  // checker board
    case 'h': return U'\u2424';  // a board of squares on a VT100; tmux, GNU screen and xterm show NL
    case '0': return U'\u2588';  // solid block
    case 'q': return U'\u2500';
    case '`': return U'\u25C6';
    case 0: return byte < 0x5F ? byte : U'\uFFFD';  // outside the set's range: the character itself
    // Each other letter gets its own private-use code, 'x' giving U+E078, so tests can still tell
    // the pieces apart.
    default: return 0xE000 + static_cast<char32_t>(letter);  // some other line-drawing piece
  }
}
