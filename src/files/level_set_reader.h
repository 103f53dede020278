// The one reader of a named level set, for every program: qxedit, qxlevels and the page hand it
// a name and what they take, and get the levels or the refusal, worded here and nowhere else.
// It finds the format by the file's first bytes (formats::Sniff) and reads it through the
// formats module, so a format added there opens in every program without a word changed here.
// The callers only choose where the words go: the editor's screen and its notice, or qxlevels'
// standard error.
#pragma once

#include <cstdint>

#include "files/level_formats.h"
#include "level/fixed_text.h"
#include "level/level.h"

// qxlevels' names: "-" is standard input, "default" the built-in levels (./default is a file of
// that name). To the editor every name is a path.
constexpr char StandardStream[] = "-";
constexpr char BuiltInLevels[] = "default";

// The editor's screen message for a named file it cannot open (the other is
// formats::FormatMessage).
constexpr char MissingFileMessage[] = "That file doesn't seem to exist!";

// What the program takes from the name.
enum class Accepting : uint8_t {
  // qxedit and the page: a level file by the editor's header test, read by the level file
  // reader with its pending input/output error rule; the editor's own save (a source beginning
  // as the editor writes it); any other format the bytes ask for. The name is a path.
  WhatTheEditorOpens,
  // qxlevels show, unpack, pick and diff: a level file (by the editor's rules, from memory), any
  // source, any other format the bytes ask for; "-" and "default".
  AnyLevelSet,
  // qxlevels pack (a source) and import (a TI-85 file as a link program saves it): the one
  // format named, whatever the bytes begin with; "-".
  OneFormat,
};

struct LevelSetRequest {
  const char* name = nullptr;
  Accepting accepting = Accepting::AnyLevelSet;
  formats::Format format = formats::Format::AsmSource;  // for Accepting::OneFormat only
};

enum class ReadVerdict : uint8_t {
  Taken,
  Missing,     // no such file, or none that opens as one (a directory, a FIFO, a closed stream)
  ReadFailed,  // it opened, but a read failed; for the editor the error is recorded as pending
  Refused,     // read, but it holds no level set the program takes
};

// A reason: at most a source's place and what it expected, or import's longest.
using ReasonText = FixedText<256>;
// A line that may name the file twice (the import hint), each name up to a path's length.
using ReadingLine = FixedText<2 * 4096 + 256>;

struct LevelSetReading {
  ReadVerdict verdict = ReadVerdict::Taken;
  formats::Format format = formats::Format::BuiltIn;  // what the bytes were read as, or refused as
  // Why not, in one line without the file's name: a source's "LINE:COLUMN: expected ...", import's
  // reason, "larger than N bytes", the system's reason a read failed; for the editor the screen's
  // message where that is all there is to say.
  ReasonText reason;
  // The refusal as a line naming the file, for standard error after the program's name: "NAME:
  // larger than ...", "cannot read NAME: ..."; empty where the editor's screen says it all.
  ReadingLine complaint;
  // The complaint begins with the place in a source, NAME:LINE:COLUMN, as compilers give it:
  // qxlevels prints it without its own name in front.
  bool complaintIsPlace = false;
  // A line after it, naming the file too: the command that imports a file the link program saved,
  // or, for a link file taken, the warning that the bytes after its checksum are ignored.
  ReadingLine remark;
};

// Reads the named level set into `levels`, which only a taken reading fills (the editor's level
// file reader leaves a level set half read when a read fails; the run ends there).
LevelSetReading ReadNamedLevelSet(const LevelSetRequest& request, LevelSet& levels);

// The name a line gives the file: <stdin> for qxlevels' "-".
const char* ShownFileName(const char* name, Accepting accepting);
