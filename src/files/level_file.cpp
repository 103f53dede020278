#include "files/level_file.h"

// Placeholder until the level file reader lands: no file can be opened.
void AssignLevelFile(const char*) {}
bool LevelFileExists() { return false; }
void ReopenLevelFile() {}
void CloseLevelFile() {}
bool CheckLevelFileHeader() { return false; }
void ReadLevelFromFile(int16_t) {}
Text UpperText(std::string_view text) {
  Text upper;
  for (char c : text) upper.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return upper;
}
