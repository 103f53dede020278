// pick: a new level set from levels of others, in the order given. A pick is FILE:LIST, LIST
// numbers 1 to 25 and ranges (3-7, or 7-3 backwards) between commas; the name ends at the last
// colon, so it may hold colons of its own.
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "qxlevels/commands.h"
#include "qxlevels/level_io.h"

namespace {

constexpr int MaxPicks = LevelCount;  // each pick takes one level at least

struct PickedSet {
  LevelSet picked{};
  int count = 0;
  const char* files[MaxPicks]{};  // each file read, once
  char names[MaxPicks][PATH_MAX]{};
  LevelSet sets[MaxPicks]{};
  int fileCount = 0;
};

// A pick's buffers, for the one call (large: kept out of the stack).
struct PickContext {
  PickedSet set;
  PickedSet check;  // a list tried on blank levels before its file is read
};

constexpr LevelSet BlankLevels{};

int RefusePick(const char* pick, const char* why) {
  std::fprintf(stderr, "qxlevels: %s: %s\n", pick, why);
  return ExitRefused;
}

// A number 1..25 at `at`, or 0.
int ReadLevelNumber(const char*& at) {
  int number = 0;
  int digits = 0;
  while (*at >= '0' && *at <= '9' && digits < 3) {
    number = number * 10 + (*at++ - '0');
    ++digits;
  }
  return digits > 0 && number >= 1 && number <= LevelCount && !(*at >= '0' && *at <= '9') ? number : 0;
}

// The levels of the list into the new set; the status.
int TakeList(const char* pick, const char* list, const LevelSet& from, PickedSet& set) {
  const char* at = list;
  for (;;) {
    int first = ReadLevelNumber(at);
    if (first == 0) return RefusePick(pick, "expected a level number 1 to 25");
    int last = first;
    if (*at == '-') {
      ++at;
      last = ReadLevelNumber(at);
      if (last == 0) return RefusePick(pick, "expected a level number 1 to 25 after '-'");
    }
    int step = first <= last ? 1 : -1;
    for (int level = first;; level += step) {
      if (set.count == LevelCount) return RefusePick(pick, "the picks make more than 25 levels");
      set.picked[set.count++] = from[level - 1];
      if (level == last) break;
    }
    if (*at == '\0') return ExitDone;
    if (*at++ != ',') return RefusePick(pick, "expected ',' or '-' after a level number");
  }
}

// The set of the named file, read the first time it is named.
const LevelSet* ReadOnce(const char* name, size_t length, PickedSet& set, int& status) {
  char* slot = set.names[set.fileCount];
  std::memcpy(slot, name, length);
  slot[length] = '\0';
  for (int i = 0; i < set.fileCount; ++i)
    if (std::strcmp(set.files[i], slot) == 0) return &set.sets[i];
  status = ReadLevelSet(slot, set.sets[set.fileCount]);
  if (status != ExitDone) return nullptr;
  set.files[set.fileCount] = slot;
  return &set.sets[set.fileCount++];
}

int Pick(const char* pick, PickContext& context) {
  PickedSet& set = context.set;
  const char* colon = std::strrchr(pick, ':');
  if (colon == nullptr || colon == pick) return RefusePick(pick, "expected FILE:LEVELS, such as default:1-25");
  size_t length = static_cast<size_t>(colon - pick);
  if (length >= PATH_MAX) return RefusePick(pick, std::strerror(ENAMETOOLONG));
  // The list is checked before the file is read: a wrong pick costs no read of standard input.
  context.check.count = 0;
  if (int status = TakeList(pick, colon + 1, BlankLevels, context.check); status != ExitDone) return status;
  if (set.count == LevelCount) return RefusePick(pick, "the picks make more than 25 levels");
  int status = ExitDone;
  const LevelSet* from = ReadOnce(pick, length, set, status);
  return from == nullptr ? status : TakeList(pick, colon + 1, *from, set);
}

}  // namespace

int PickLevels(const char* const* picks, int count, const Output& output) {
  auto context = std::make_unique<PickContext>();
  const PickedSet& set = context->set;
  for (int i = 0; i < count; ++i)
    if (int status = Pick(picks[i], *context); status != ExitDone) return status;
  if (set.count != LevelCount) {
    std::fprintf(stderr, "qxlevels: the picks make %d level%s; a level set has 25\n", set.count,
                 set.count == 1 ? "" : "s");
    return ExitRefused;
  }
  WarnOfEmptyLevels(set.picked);
  OutputRules rules{set.files, set.fileCount, output.backup};
  return WriteLevelSet(formats::FormatOfName(output.name), set.picked, output.name, rules);
}
