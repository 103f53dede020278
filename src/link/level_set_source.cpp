// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// The level set to send, read as qxlevels reads one: a level file by the editor's rules, a file a
// link program received (by its own length fields, as import reads it), a source, or the built-in
// set. Everything qxlink reads of a named level set goes through this one function.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/level_formats.h"
#include "files/source_reader.h"
#include "link/link_commands.h"

namespace {

int Refuse(const char* name, std::string_view reason) {
  std::fprintf(stderr, "qxlink: %s: %.*s\n", name, static_cast<int>(reason.size()), reason.data());
  return ExitRefused;
}

}  // namespace

int ReadLevelSetToSend(const char* name, LevelSet& levels) {
  if (std::strcmp(name, "default") == 0) {
    formats::Read(formats::Format::BuiltIn, {}, levels);
    return ExitDone;
  }
  auto file = std::make_unique<SourceFile>();  // large: kept out of the stack
  if (int error = LoadSourceFile(name, *file); error != 0) {
    std::fprintf(stderr, "qxlink: cannot read %s: %s\n", name, std::strerror(error));
    return !file->opened || error == EISDIR ? ExitNoInput : ExitIoError;
  }
  if (file->tooLarge) return Refuse(name, "too large for a level set");
  std::string_view bytes = file->Text();
  if (formats::Sniff(bytes) == formats::Format::Ti85LevelFile) {
    formats::Reading reading = formats::Read(formats::Format::Ti85LevelFile, bytes, levels);
    if (reading.taken) return ExitDone;
    if (formats::Read(formats::Format::Ti85LinkFile, bytes, levels).taken) return ExitDone;
    return Refuse(name, reading.reason.View());
  }
  formats::Reading reading = formats::Read(formats::Format::AsmSource, bytes, levels);
  if (reading.taken) return ExitDone;
  std::fprintf(stderr, "%s:%d:%d: expected %.*s\n", name, reading.line, reading.column,
               static_cast<int>(reading.reason.length), reading.reason.chars.data());
  return ExitRefused;
}
