/*
 * Turns bytes into a level set and a level set into bytes, with the format as a plain value that
 * picks the path. Sniff derives that value from content and FormatOfName from a file name, or the
 * caller names it outright. Read then hands the bytes to a helper that turns its reader's own kind
 * of refusal into the common Reading. Nothing is kept between calls.
 */
#include "files/level_formats.h"

#include <cstring>

#include "files/asm_writer.h"
#include "files/level_file.h"
#include "files/source_reader.h"
#include "files/ti85_reader.h"
#include "files/ti85_writer.h"

namespace formats {

namespace {

constexpr std::string_view Ti85Signature = "**TI85**";
constexpr std::string_view EditorSourceLines[] = {";-------------------------------------",
                                                  ";-- Quibrix Level Editor"};

// A line of the text at `at`, ended by LF or CR LF; moves past it.
bool TakeLine(std::string_view bytes, size_t& at, std::string_view line) {
  // `at` moves only past text that matched, so it stays within the bytes and substr cannot throw.
  // A line cut off by the end of the bytes fails, as it has no line ending.
  if (bytes.substr(at, line.size()) != line) return false;
  at += line.size();
  if (bytes.substr(at, 2) == "\r\n") at += 2;
  else if (bytes.substr(at, 1) == "\n") at += 1;
  else return false;
  return true;
}

Reading ReadSource(std::string_view bytes, LevelSet& levels) {
  Reading reading;
  LevelSet read{};  // a refused source leaves it half filled
  SourceRefusal refusal;
  if (!ReadLevelSource(bytes, read, refusal)) {
    reading.line = refusal.line;
    reading.column = refusal.column;
    reading.reason.Append(refusal.expected.View());
    return reading;
  }
  levels = read;
  reading.taken = true;
  return reading;
}

Reading ReadLevelFile(std::string_view bytes, LevelSet& levels) {
  Reading reading;
  // No scratch set as in ReadSource: the header test comes before the first store, and after it a
  // level read cannot fail, since bytes past the end read as 1Ah.
  reading.taken = ReadLevelFileBytes(bytes, levels);
  if (!reading.taken) reading.reason.Append(FormatMessage);
  return reading;
}

Reading ReadLinkFile(std::string_view bytes, LevelSet& levels) {
  Reading reading;
  Ti85Refusal refusal;
  reading.taken = ReadTi85LevelString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), levels, refusal,
                                      &reading.bytesAfterEnd);
  if (!reading.taken) reading.reason.Append(refusal.View());
  return reading;
}

}  // namespace

Format Sniff(std::string_view bytes) {
  // substr shortens itself to what is there, so empty or very short input compares unequal and
  // counts as a source.
  return bytes.substr(0, Ti85Signature.size()) == Ti85Signature ? Format::Ti85LevelFile : Format::AsmSource;
}

Format FormatOfName(std::string_view name) {
  if (name.size() < 4) return Format::Ti85LevelFile;
  std::string_view end = name.substr(name.size() - 4);
  // Setting bit 20h folds case: 'A' (41h) becomes 'a' (61h), so "X.AsM" is a source.
  bool source = end[0] == '.' && (end[1] | 0x20) == 'a' && (end[2] | 0x20) == 's' && (end[3] | 0x20) == 'm';
  return source ? Format::AsmSource : Format::Ti85LevelFile;
}

bool BeginsAsEditorSource(std::string_view bytes) {
  // Carried from line to line, so the second must follow directly after the first.
  size_t at = 0;
  for (std::string_view line : EditorSourceLines)
    if (!TakeLine(bytes, at, line)) return false;
  return true;
}

Reading Read(Format format, std::string_view bytes, LevelSet& levels) {
  switch (format) {
    case Format::Ti85LevelFile: return ReadLevelFile(bytes, levels);
    case Format::Ti85LinkFile: return ReadLinkFile(bytes, levels);
    case Format::AsmSource: return ReadSource(bytes, levels);
    case Format::BuiltIn: break;
  }
  levels = DefaultLevels;
  Reading reading;
  reading.taken = true;
  return reading;
}

void Write(Format format, const LevelSet& levels, FileBytes& file) {
  // Stays 0 for the built-in set.
  file.size = 0;
  switch (format) {
    case Format::Ti85LevelFile:
    case Format::Ti85LinkFile: {
      Ti85LevelFileBytes bytes = FormatTi85LevelFile(levels);
      std::memcpy(file.bytes.data(), bytes.data(), bytes.size());
      file.size = bytes.size();
      return;
    }
    case Format::AsmSource: {
      AsmSourceText source;
      FormatAsmSource(levels, source);
      std::memcpy(file.bytes.data(), source.bytes.data(), source.length);
      file.size = source.length;
      return;
    }
    case Format::BuiltIn: return;
  }
}

}  // namespace formats
