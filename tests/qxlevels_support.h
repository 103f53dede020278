// Helpers for the tests of qxlevels: level sets, their sources, the file that pack writes as the
// TI file library reads it, and the picture that show prints, read back into levels.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files_support.h"
#include "level/level.h"

#ifdef QX_HAVE_TIFILES
// ticonv.h, which tifiles.h includes, uses C's `restrict` in its prototypes.
#define restrict __restrict
#include <glib.h>
#include <tifiles.h>
#undef restrict
constexpr bool HaveTiLibrary = true;
#else
constexpr bool HaveTiLibrary = false;
#endif
constexpr char NoTiLibrary[] = "the TI file library (libtifiles-dev) is missing: files are not read back with it";

inline LevelSet RandomLevels(unsigned seed) {
  std::mt19937 random(seed);
  LevelSet levels{};
  for (PackedLevel& level : levels)
    for (PackedRow& row : level)
      for (uint8_t& byte : row) byte = static_cast<uint8_t>(random() & 0xFF);
  return levels;
}

// The source as the editor writes it: its header (from the expected source of the default
// levels), the 25 level blocks, bottom row first, and the closing lines.
inline std::string EditorSource(const LevelSet& levels) {
  std::string expected = ReadFileBytes(ExpectedSourcePath("default_levels.asm"));
  std::string source = expected.substr(0, expected.find("Level00:"));
  char line[40];
  for (int level = 0; level < LevelCount; ++level) {
    std::snprintf(line, sizeof line, "Level%02d:\r\n", level);
    source += line;
    for (int row = LevelRows; row >= 1; --row) {
      const PackedRow& bytes = levels[level][row - 1];
      std::snprintf(line, sizeof line, "        .db     $%02X,$%02X,$%02X\r\n", bytes[0], bytes[1], bytes[2]);
      source += line;
    }
  }
  return source + "\r\n        .end\r\n";
}

// The level file as the TI file library reads it.
struct LibraryView {
  int error = -1;
  int model = 0;
  unsigned entries = 0;
  std::string name;
  std::string type;       // the library's name of the variable type
  std::string data;       // the variable's data: the string's length word, then its contents
  std::string comment;
  std::string warnings;   // what the library said while reading: a checksum mismatch, say
};

#ifdef QX_HAVE_TIFILES
// The library reports a wrong checksum only as a warning through GLib's log, and reads on.
inline void KeepLibraryMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer kept) {
  *static_cast<std::string*>(kept) += std::string(message) + "\n";
}

inline LibraryView ReadWithLibrary(const std::string& path) {
  static bool started = (tifiles_library_init(), true);
  (void)started;
  LibraryView view;
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  guint handler = g_log_set_handler("tifiles", G_LOG_LEVEL_MASK, KeepLibraryMessage, &view.warnings);
  view.error = tifiles_file_read_regular(path.c_str(), content);
  g_log_remove_handler("tifiles", handler);
  if (view.error == 0) {
    view.model = content->model;
    view.entries = content->num_entries;
    view.comment = content->comment;
    if (content->num_entries == 1) {
      VarEntry* entry = content->entries[0];
      view.name = entry->name;
      view.type = tifiles_vartype2string(CALC_TI85, entry->type);
      view.data.assign(reinterpret_cast<const char*>(entry->data), entry->size);
    }
  }
  tifiles_content_delete_regular(content);
  return view;
}

// A TI-85 file as the TI file library's own writer makes it, with its comment: what a link
// program saves when it receives variables from the calculator (more than one: a group file).
struct LibraryString {
  std::string name;
  std::string contents;  // the string's contents; the library gets its length word before them
};

inline int WriteWithLibrary(const std::string& path, const std::vector<LibraryString>& strings, const char* comment) {
  static bool started = (tifiles_library_init(), true);
  (void)started;
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  std::snprintf(content->comment, sizeof content->comment, "%s", comment);
  for (const LibraryString& string : strings) {
    uint32_t size = static_cast<uint32_t>(2 + string.contents.size());
    VarEntry* entry = tifiles_ve_create_alloc_data(size);
    std::snprintf(entry->name, sizeof entry->name, "%s", string.name.c_str());
    entry->type = 0x0C;
    entry->size = size;
    entry->data[0] = static_cast<uint8_t>(string.contents.size() & 0xFF);
    entry->data[1] = static_cast<uint8_t>(string.contents.size() >> 8);
    std::copy(string.contents.begin(), string.contents.end(), entry->data + 2);
    tifiles_content_add_entry(content, entry);
  }
  int error = tifiles_file_write_regular(path.c_str(), content, nullptr);
  tifiles_content_delete_regular(content);
  return error;
}
#endif

// What the string of a level set must hold: 00 FD, 9, "QX Levels", 00, C9, the levels in file
// order and the checksum of every byte from the length byte to the last level byte.
inline std::string ExpectedLevelString(const LevelSet& levels) {
  std::string contents = std::string("\x00\xFD\x09" "QX Levels" "\x00\xC9", 14) + Ti85LevelFile::FileOrder(levels);
  unsigned sum = 0;
  for (size_t i = 2; i < contents.size(); ++i) sum += static_cast<uint8_t>(contents[i]);
  return contents + static_cast<char>(sum & 0xFF);
}

// The level file that the programs write for `levels`: the TI file library reads one string
// QXLEVELS of the expected contents (its checksum checked), and the editor's fixed offsets hold.
// Without the library the test is marked skipped, and the rest of it still runs.
inline void ExpectPackedLevelFile(const std::string& path, const LevelSet& levels) {
  std::string file = ReadFileBytes(path);
  ASSERT_GE(file.size(), 87u + 450u);
  EXPECT_EQ(file.substr(87, 450), Ti85LevelFile::FileOrder(levels)) << "level data at byte 87";
  EXPECT_NE(file.substr(50, 3).find("ZS"), std::string::npos) << "ZS in the comment's last three bytes";
#ifdef QX_HAVE_TIFILES
  LibraryView view = ReadWithLibrary(path);
  ASSERT_EQ(view.error, 0);
  EXPECT_EQ(view.warnings, "") << "a valid checksum";
  EXPECT_EQ(view.model, CALC_TI85);
  ASSERT_EQ(view.entries, 1u);
  EXPECT_EQ(view.name, "QXLEVELS");
  EXPECT_EQ(view.type, "STR");
  ASSERT_EQ(view.data.size(), 2u + 465u);
  EXPECT_EQ(view.data.substr(0, 2), std::string("\xD1\x01", 2)) << "the string's length, 465";
  EXPECT_EQ(view.data.substr(2), ExpectedLevelString(levels));
  EXPECT_NE(view.comment.find("qxlevels"), std::string::npos) << view.comment;
#else
  GTEST_SKIP() << NoTiLibrary;
#endif
}

// The picture that show prints, back into levels: 5 groups of a number line and 6 rows of five
// levels, a blank line between groups. ASCII or UTF-8 glyphs.
struct Picture {
  bool ok = false;
  LevelSet levels{};
  std::vector<std::string> numberLines;
};

inline std::vector<std::u32string> PictureLines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t code = c;
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (length > 1) {
      code = c & (0xFF >> (length + 1));
      for (size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    }
    i += length;
    if (code == U'\n')
      lines.emplace_back();
    else
      lines.back().push_back(code);
  }
  return lines;
}

inline int BrickOf(char32_t glyph) {
  switch (glyph) {
    case U' ': case U'.': return NoBrick;
    case U'\u2591': case U'o': return NormalBrick;
    case U'\u2592': case U'#': return UnbreakableBrick;
    case U'\u2593': case U'$': return BonusBrick;
    default: return -1;
  }
}

inline Picture ReadPicture(const std::string& text, char32_t side) {
  Picture picture;
  std::vector<std::u32string> lines = PictureLines(text);
  if (lines.size() != 5 * 8 || !lines.back().empty()) return picture;
  for (int group = 0; group < 5; ++group) {
    std::string numbers;
    for (char32_t c : lines[group * 8]) numbers.push_back(static_cast<char>(c));
    picture.numberLines.push_back(numbers);
    if (group < 4 && !lines[group * 8 + 7].empty()) return picture;
    for (int row = 1; row <= LevelRows; ++row) {
      const std::u32string& line = lines[group * 8 + row];
      if (line.size() != 78) return picture;
      for (int across = 0; across < 5; ++across) {
        std::u32string box = line.substr(across * 16, 14);
        if (box[0] != side || box[13] != side) return picture;
        if (across < 4 && line.substr(across * 16 + 14, 2) != U"  ") return picture;
        PackedRow& bytes = picture.levels[group * 5 + across][row - 1];
        for (int brick = 0; brick < RowBricks; ++brick) {
          int code = BrickOf(box[1 + brick]);
          if (code < 0) return picture;
          bytes[brick / 4] = static_cast<uint8_t>(bytes[brick / 4] | code << (6 - 2 * (brick % 4)));
        }
      }
    }
  }
  picture.ok = true;
  return picture;
}
