// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// The level set to send, through the one reader of a named level set: whatever qxlevels reads (a
// level file by the editor's rules, a source, the built-in set as "default", "-" for standard
// input), and a file a link program received, as import takes it. The words of every refusal are
// the reader's.
#include <cstdio>

#include "files/level_set_reader.h"
#include "link/link_commands.h"

namespace {

int StatusOf(ReadVerdict verdict) {
  switch (verdict) {
    case ReadVerdict::Taken: return ExitDone;
    case ReadVerdict::Missing: return ExitNoInput;
    case ReadVerdict::ReadFailed: return ExitIoError;
    case ReadVerdict::Refused: break;
  }
  return ExitRefused;
}

void Say(const ReadingLine& line, bool withName) {
  if (line.length == 0) return;
  std::fprintf(stderr, "%s%.*s\n", withName ? "qxlink: " : "", static_cast<int>(line.length), line.chars.data());
}

}  // namespace

int ReadLevelSetToSend(const char* name, LevelSet& levels) {
  LevelSetReading reading = ReadNamedLevelSet({name, Accepting::AnyLevelSet}, levels);
  // A file the link program saved fails the level file's header test; qxlink sends it as import
  // would read it, rather than only naming the command that imports it.
  if (reading.verdict == ReadVerdict::Refused && reading.format == formats::Format::Ti85LevelFile) {
    LevelSetReading received =
        ReadNamedLevelSet({name, Accepting::OneFormat, formats::Format::Ti85LinkFile}, levels);
    if (received.verdict == ReadVerdict::Taken) reading = received;
  }
  Say(reading.complaint, !reading.complaintIsPlace);
  if (reading.verdict == ReadVerdict::Taken) Say(reading.remark, true);
  return StatusOf(reading.verdict);
}
