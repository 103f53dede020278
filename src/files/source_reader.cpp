// The source reader: one pass over the lines, one statement a line, no allocation.
#include "files/source_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/level_label.h"

namespace {

// What may come next, from the program stub to the end of the file.
enum class Stage { Stub, Label, Rows, Tail, Ended };

// The stub lines in the order the editor writes them; each may be left out.
enum StubLine { StubOrigin, StubDescription, StubStart, StubReturn, StubLines };
constexpr std::array<std::string_view, StubLines> StubNames = {".org 0", ".db \"QX Levels\",0", "Start:", "ret"};

constexpr char ByteForms[] = "a byte: $00 to $FF, 0x00 to 0xFF, 00h to 0FFh or 0 to 255";

struct Reader {
  std::string_view source;
  size_t next = 0;        // start of the line after this one
  int lineNumber = 0;
  std::string_view line;  // without its line end
  size_t at = 0;          // position in the line
  Stage stage = Stage::Stub;
  int stubNext = StubOrigin;  // the first stub line that may still come
  int level = 0;
  int rows = 0;  // rows of `level` read so far, bottom row first
  SourceRefusal* refusal = nullptr;
};

bool NextLine(Reader& r) {
  if (r.next >= r.source.size()) return false;
  size_t end = r.source.find('\n', r.next);
  if (end == std::string_view::npos) end = r.source.size();
  r.line = r.source.substr(r.next, end - r.next);
  if (!r.line.empty() && r.line.back() == '\r') r.line.remove_suffix(1);
  r.next = end + 1;
  r.at = 0;
  ++r.lineNumber;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char Peek(const Reader& r) { return r.at < r.line.size() ? r.line[r.at] : '\0'; }
void SkipBlanks(Reader& r) {
  while (r.at < r.line.size() && IsBlank(r.line[r.at])) ++r.at;
}
bool AtLineEnd(const Reader& r) { return r.at == r.line.size() || r.line[r.at] == ';'; }

bool Refuse(Reader& r, std::string_view expected) {
  r.refusal->line = r.lineNumber;
  r.refusal->column = static_cast<int>(r.at) + 1;
  r.refusal->expected.Clear();
  r.refusal->expected.Append(expected);
  return false;
}

// The word, in any case, ending where the line, a blank or a comment begins.
bool TakeWord(Reader& r, std::string_view word) {
  std::string_view rest = r.line.substr(r.at);
  if (rest.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(rest[i]) != word[i]) return false;
  if (rest.size() > word.size() && !IsBlank(rest[word.size()]) && rest[word.size()] != ';') return false;
  r.at += word.size();
  return true;
}

// "name:" with the name in any case and nothing between it and the colon.
bool TakeLabel(Reader& r, std::string_view name) {
  size_t end = r.at;
  while (end < r.line.size() && IsLetterOrDigit(r.line[end])) ++end;
  if (end - r.at != name.size() || end == r.line.size() || r.line[end] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (Lower(r.line[r.at + i]) != Lower(name[i])) return false;
  r.at = end + 1;
  return true;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// Digits in the base, at least one; the value stops growing past 0xFFFF.
bool DigitsValue(std::string_view digits, int base, int& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    int digit = DigitValue(c);
    if (digit >= base) return false;
    value = value * base + digit;
    if (value > 0xFFFF) value = 0x10000;
  }
  return true;
}

// $4A, 0x4A, 4Ah or 74. Leaves `at` on the number's first character when it is none.
bool TakeNumber(Reader& r, int& value) {
  size_t start = r.at;
  size_t digits = start;
  int base = 10;
  if (Peek(r) == '$') {
    ++digits;
    base = 16;
  } else if (Peek(r) == '0' && start + 1 < r.line.size() && Lower(r.line[start + 1]) == 'x') {
    digits += 2;
    base = 16;
  }
  size_t end = digits;
  while (end < r.line.size() && IsLetterOrDigit(r.line[end])) ++end;
  std::string_view token = r.line.substr(digits, end - digits);
  if (base == 10 && !token.empty() && Lower(token.back()) == 'h') {
    token.remove_suffix(1);
    base = 16;
    if (token.empty() || DigitValue(token[0]) > 9) return false;  // 0FFh, not FFh: that is a name
  }
  if (!DigitsValue(token, base, value)) return false;
  r.at = end;
  return true;
}

bool TakeByte(Reader& r, uint8_t& byte) {
  size_t start = r.at;
  int value = 0;
  if (!TakeNumber(r, value) || value > 0xFF) {
    r.at = start;
    return Refuse(r, ByteForms);
  }
  byte = static_cast<uint8_t>(value);
  return true;
}

bool TakeChar(Reader& r, char c) {
  SkipBlanks(r);
  if (Peek(r) != c) return false;
  ++r.at;
  SkipBlanks(r);
  return true;
}

bool EndOfStatement(Reader& r) {
  SkipBlanks(r);
  return AtLineEnd(r) || Refuse(r, "the end of the line");
}

// What may stand where the reader is now.
FixedText<96> Expected(const Reader& r) {
  FixedText<96> text;
  switch (r.stage) {
    case Stage::Stub:
      for (int i = r.stubNext; i < StubLines; ++i) {
        text.Append(StubNames[i]);
        text.Append(i + 1 < StubLines ? ", " : " or ");
      }
      text.Append("Level00:");
      break;
    case Stage::Label:
      text.Append(LevelLabel(static_cast<int16_t>(r.level)).View());
      text.Append(':');
      break;
    case Stage::Rows: text.Append(".db and three bytes"); break;
    case Stage::Tail: text.Append(".end"); break;
    case Stage::Ended: text.Append("the end of the file"); break;
  }
  return text;
}

bool RefuseHere(Reader& r) { return Refuse(r, Expected(r).View()); }

bool ReadOrigin(Reader& r) {
  SkipBlanks(r);
  int value = 0;
  size_t start = r.at;
  if (!TakeNumber(r, value) || value != 0) {
    r.at = start;
    return Refuse(r, "the origin 0 ($0000)");
  }
  return EndOfStatement(r);
}

bool ReadDescription(Reader& r) {
  SkipBlanks(r);
  constexpr std::string_view Description = "\"QX Levels\"";
  size_t start = r.at;
  int terminator = -1;
  bool matches = r.line.substr(r.at, Description.size()) == Description;
  if (matches) r.at += Description.size();
  if (!matches || !TakeChar(r, ',') || !TakeNumber(r, terminator) || terminator != 0) {
    r.at = start;
    return Refuse(r, "\"QX Levels\",0");
  }
  return EndOfStatement(r);
}

bool StartLevel(Reader& r) {
  r.stage = Stage::Rows;
  r.rows = 0;
  return EndOfStatement(r);
}

bool ReadStubLine(Reader& r) {
  if (r.stubNext <= StubOrigin && TakeWord(r, ".org")) {
    r.stubNext = StubOrigin + 1;
    return ReadOrigin(r);
  }
  if (r.stubNext <= StubDescription && TakeWord(r, ".db")) {
    r.stubNext = StubDescription + 1;
    return ReadDescription(r);
  }
  if (r.stubNext <= StubStart && TakeLabel(r, "Start")) {
    r.stubNext = StubStart + 1;
    return EndOfStatement(r);
  }
  if (r.stubNext <= StubReturn && TakeWord(r, "ret")) {
    r.stubNext = StubReturn + 1;
    return EndOfStatement(r);
  }
  if (TakeLabel(r, LevelLabel(0).View())) return StartLevel(r);
  return RefuseHere(r);
}

// One .db line of three bytes: row 6 first, row 1 last.
bool ReadRow(Reader& r, LevelSet& levels) {
  if (!TakeWord(r, ".db")) return RefuseHere(r);
  SkipBlanks(r);
  PackedRow& row = levels[r.level][LevelRows - 1 - r.rows];
  for (int byte = 0; byte < RowBytes; ++byte) {
    if (byte > 0 && !TakeChar(r, ',')) return Refuse(r, "\",\" and the next byte");
    if (!TakeByte(r, row[byte])) return false;
  }
  if (!EndOfStatement(r)) return false;
  if (++r.rows < LevelRows) return true;
  r.stage = r.level + 1 < LevelCount ? Stage::Label : Stage::Tail;
  ++r.level;
  return true;
}

bool ReadStatement(Reader& r, LevelSet& levels) {
  switch (r.stage) {
    case Stage::Stub: return ReadStubLine(r);
    case Stage::Label:
      if (!TakeLabel(r, LevelLabel(static_cast<int16_t>(r.level)).View())) return RefuseHere(r);
      return StartLevel(r);
    case Stage::Rows: return ReadRow(r, levels);
    case Stage::Tail:
      if (!TakeWord(r, ".end")) return RefuseHere(r);
      r.stage = Stage::Ended;
      return EndOfStatement(r);
    case Stage::Ended: return RefuseHere(r);
  }
  return false;
}

}  // namespace

bool ReadLevelSource(std::string_view source, LevelSet& levels, SourceRefusal& refusal) {
  Reader r;
  r.source = source;
  r.refusal = &refusal;
  while (NextLine(r)) {
    SkipBlanks(r);
    if (AtLineEnd(r)) continue;
    if (!ReadStatement(r, levels)) return false;
  }
  // Only the closing .end tells a whole source from one cut short, even one cut inside its last
  // number ($0D cut to $0 still reads as a byte).
  if (r.stage == Stage::Ended) return true;
  // The file ends too soon: the place is just past its last character.
  if (source.empty() || source.back() == '\n') {
    ++r.lineNumber;
    r.line = {};
  }
  r.at = r.line.size();
  return RefuseHere(r);
}

int LoadSourceFile(const char* path, SourceFile& file) {
  file.size = 0;
  file.opened = false;
  file.tooLarge = false;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = LoadSourceDescriptor(fd, file);
  close(fd);
  return error;
}

int LoadSourceDescriptor(int fd, SourceFile& file) {
  file.size = 0;
  file.opened = true;
  file.tooLarge = false;
  int error = 0;
  while (file.size < file.bytes.size()) {
    ssize_t n = read(fd, file.bytes.data() + file.size, file.bytes.size() - file.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    file.size += static_cast<size_t>(n);
  }
  if (file.size > MaxSourceSize) {
    file.size = MaxSourceSize;
    file.tooLarge = true;
  }
  return error;
}
