// qxlevels' table of commands against what the user reads of it: each row's synopsis, made from
// the row, names just the options and operands the row takes, and the manual page's SYNOPSIS is
// the table's.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qxlevels/command_line.h"

namespace {

const std::vector<std::pair<CommandOption, std::string>> OptionNames = {
    {OptionOutput, "-o"}, {OptionNoBackup, "--no-backup"}, {OptionAscii, "--ascii"}, {OptionPng, "--png"}};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The synopsis line read as a user reads it: its options, and how many operands it wants.
struct ReadSynopsis {
  std::set<std::string> options;
  int minOperands = 0;
  int maxOperands = 0;
};

ReadSynopsis Read(const std::string& synopsis) {
  ReadSynopsis read;
  std::vector<std::string> words = Words(synopsis);
  for (size_t i = 1; i < words.size(); ++i) {
    std::string word = words[i];
    bool optional = word.front() == '[';
    std::string bare;
    for (char c : word)
      if (c != '[' && c != ']' && c != '|') bare += c;
    if (bare.empty()) continue;
    if (bare.front() == '-') {
      read.options.insert(bare);
      if (bare == "-o" || bare == "--png") ++i;  // its value
      continue;
    }
    bool many = bare.size() > 3 && bare.substr(bare.size() - 3) == "...";
    if (!optional) ++read.minOperands;
    read.maxOperands = many || read.maxOperands == AnyNumber ? AnyNumber : read.maxOperands + 1;
  }
  return read;
}

TEST(QxlevelsCommandTable, EachSynopsisNamesWhatItsCommandTakes) {
  std::set<std::string> names;
  for (const CommandEntry& command : CommandTable()) {
    SCOPED_TRACE(command.name);
    EXPECT_TRUE(names.insert(command.name).second) << "one row a command";
    std::string synopsis(CommandSynopsis(command).View());
    EXPECT_EQ(Words(synopsis)[0], command.name);
    ReadSynopsis read = Read(synopsis);
    std::set<std::string> taken;
    for (const auto& [bit, name] : OptionNames)
      if (command.options & bit) taken.insert(name);
    EXPECT_EQ(read.options, taken);
    EXPECT_EQ(read.minOperands, command.minOperands);
    EXPECT_EQ(read.maxOperands, command.maxOperands);
    EXPECT_EQ(command.requiredOptions & ~command.options, 0u);
    EXPECT_EQ(command.exclusiveOptions & ~command.options, 0u);
    EXPECT_EQ(command.writes != 0, (command.options & OptionOutput) != 0) << "a kind of OUTPUT for each -o";
    for (int i = 0; i < command.minOperands; ++i) EXPECT_NE(command.operandNames[i], nullptr);
  }
}

// The roff of the SYNOPSIS section as the reader sees it: each macro's words in its fonts (the
// alternating ones without a blank between), a blank between macros, a line at each .br.
std::vector<std::string> ManSynopsis(std::istream& page) {
  std::vector<std::string> lines;
  std::string current;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) {
      if (inside) break;
      inside = line == ".SH SYNOPSIS";
      continue;
    }
    if (!inside) continue;
    if (line == ".br") {
      lines.push_back(current);
      current.clear();
      continue;
    }
    std::string macro = line.substr(0, line.find(' '));
    std::string rest = line.size() > macro.size() ? line.substr(macro.size() + 1) : "";
    std::vector<std::string> arguments;
    for (size_t i = 0; i < rest.size();) {
      if (rest[i] == ' ') {
        ++i;
      } else if (rest[i] == '"') {
        size_t end = rest.find('"', i + 1);
        arguments.push_back(rest.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        size_t end = std::min(rest.find(' ', i), rest.size());
        arguments.push_back(rest.substr(i, end - i));
        i = end;
      }
    }
    bool alternating = macro.size() == 3;  // .RB, .RI, .BR, .IR
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i) text += (i > 0 && !alternating ? " " : "") + arguments[i];
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    current += (current.empty() ? "" : " ") + text;
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

TEST(QxlevelsCommandTable, TheManualPagesSynopsisIsTheTables) {
  std::ifstream page(QX_MAN_DIR "/qxlevels.1");
  ASSERT_TRUE(page) << QX_MAN_DIR;
  std::vector<std::string> expected;
  for (const CommandEntry& command : CommandTable())
    expected.push_back("qxlevels " + std::string(CommandSynopsis(command).View()));
  expected.push_back("qxlevels -h | --help | --version");
  EXPECT_EQ(ManSynopsis(page), expected);
}

}  // namespace
