// The check that a level set written in each format the programs write reads back as the same
// levels: the level file by the editor's reader, the source by the source reader.
#pragma once

#include <cstdlib>

#include "files/level_formats.h"
#include "level/level.h"

// Aborts unless `levels` survive a write and a read in both formats.
inline void ExpectWritesAndReadsBack(const LevelSet& levels) {
  static formats::FileBytes file;
  static LevelSet read;
  for (formats::Format format : {formats::Format::Ti85LevelFile, formats::Format::AsmSource}) {
    formats::Write(format, levels, file);
    if (formats::Sniff(file.View()) != format) std::abort();
    read = {};
    if (!formats::Read(format, file.View(), read).taken || read != levels) std::abort();
  }
}
