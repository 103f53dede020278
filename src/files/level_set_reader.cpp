// The reader of a named level set. A file is read whole into memory and its bytes handed to the
// formats module; only the editor's level file goes through the level file reader instead, byte
// by byte with its pending input/output error rule, since which files pass its header test and
// when a failed read ends the run follow from exactly those rules.
#include "files/level_set_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/level_file.h"
#include "files/source_reader.h"
#include "io/io_error.h"

namespace {

using formats::Format;

bool IsStandardStream(const char* name, Accepting accepting) {
  return accepting != Accepting::WhatTheEditorOpens && std::strcmp(name, StandardStream) == 0;
}

template <size_t Capacity>
void AppendNumber(FixedText<Capacity>& text, size_t number) {
  char digits[24];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  text.Append(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
}

const char* ShownName(const LevelSetRequest& request) { return ShownFileName(request.name, request.accepting); }

void SetReason(LevelSetReading& reading, ReadVerdict verdict, std::string_view reason) {
  reading.verdict = verdict;
  reading.reason.Clear();
  reading.reason.Append(reason);
}

// A refusal whose reason follows the file's name.
void Refuse(const LevelSetRequest& request, std::string_view reason, LevelSetReading& reading) {
  SetReason(reading, ReadVerdict::Refused, reason);
  reading.complaint.Clear();
  reading.complaint.Append(ShownName(request));
  reading.complaint.Append(": ");
  reading.complaint.Append(reason);
}

// A source refused at a place, in the compilers' form: NAME:LINE:COLUMN: expected ...
void RefuseAt(const LevelSetRequest& request, const formats::Reading& read, LevelSetReading& reading) {
  ReasonText reason;
  AppendNumber(reason, static_cast<size_t>(read.line));
  reason.Append(':');
  AppendNumber(reason, static_cast<size_t>(read.column));
  reason.Append(": expected ");
  reason.Append(read.reason.View());
  SetReason(reading, ReadVerdict::Refused, reason.View());
  reading.complaint.Clear();
  reading.complaint.Append(ShownName(request));
  reading.complaint.Append(':');
  reading.complaint.Append(reason.View());
  reading.complaintIsPlace = true;
}

void RefuseTooLarge(const LevelSetRequest& request, Format format, LevelSetReading& reading) {
  FixedText<64> reason;
  reason.Append("larger than ");
  AppendNumber(reason, MaxSourceSize);
  reason.Append(" bytes");
  if (format == Format::AsmSource) reason.Append(", no level source");
  Refuse(request, reason.View(), reading);
}

// The editor's screen says it: nothing more goes to standard error.
void RefuseOnScreen(const char* message, ReadVerdict verdict, LevelSetReading& reading) {
  SetReason(reading, verdict, message);
  reading.complaint.Clear();
}

void CannotRead(const LevelSetRequest& request, const SourceFile& file, int error, LevelSetReading& reading) {
  SetReason(reading, !file.opened || error == EISDIR ? ReadVerdict::Missing : ReadVerdict::ReadFailed,
            std::strerror(error));
  reading.complaint.Clear();
  reading.complaint.Append("cannot read ");
  reading.complaint.Append(ShownName(request));
  reading.complaint.Append(": ");
  reading.complaint.Append(reading.reason.View());
}

// A file that a link program saved fails the editor's header test: the command that imports it,
// where import would take it.
void SuggestImport(const LevelSetRequest& request, const SourceFile& file, LevelSetReading& reading) {
  LevelSet ignored;
  if (file.tooLarge || !formats::Read(Format::Ti85LinkFile, file.Text(), ignored).taken) return;
  reading.remark.Clear();
  reading.remark.Append(ShownName(request));
  reading.remark.Append(": 'qxlevels import ");
  reading.remark.Append(request.name);
  reading.remark.Append("' makes a level file of it");
}

// The bytes of a whole file in the format given: every refusal and warning but the editor's own.
void ReadBytes(const LevelSetRequest& request, Format format, const SourceFile& file, LevelSet& levels,
               LevelSetReading& reading) {
  reading.format = format;
  // A level file is read at fixed offsets near its start: its length does not matter.
  if (file.tooLarge && format != Format::Ti85LevelFile) return RefuseTooLarge(request, format, reading);
  formats::Reading read = formats::Read(format, file.Text(), levels);
  if (!read.taken) {
    if (format == Format::AsmSource) return RefuseAt(request, read, reading);
    Refuse(request, read.reason.View(), reading);
    if (format == Format::Ti85LevelFile) SuggestImport(request, file, reading);
    return;
  }
  if (read.bytesAfterEnd == 0) return;
  reading.remark.Clear();
  reading.remark.Append(ShownName(request));
  reading.remark.Append(": warning: the ");
  AppendNumber(reading.remark, read.bytesAfterEnd);
  reading.remark.Append(read.bytesAfterEnd == 1 ? " byte after the checksum is ignored"
                                                : " bytes after the checksum are ignored");
}

// Standard input is read from where it stands, whatever it is: a pipe, a socket, a FIFO whose
// writer is gone, a file a shell has read a line of. Only once: a pipe cannot be read again.
int LoadFile(const LevelSetRequest& request, SourceFile& file) {
  if (!IsStandardStream(request.name, request.accepting)) return LoadSourceFile(request.name, file);
  if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
    file = {};  // closed: nothing to open
    return EBADF;
  }
  return LoadSourceDescriptor(STDIN_FILENO, file);
}

LevelSetReading ReadForQxlevels(const LevelSetRequest& request, LevelSet& levels) {
  LevelSetReading reading;
  if (request.accepting == Accepting::AnyLevelSet && std::strcmp(request.name, BuiltInLevels) == 0) {
    formats::Read(Format::BuiltIn, {}, levels);
    return reading;
  }
  auto file = std::make_unique<SourceFile>();  // large: kept out of the stack
  if (int error = LoadFile(request, *file); error != 0) {
    CannotRead(request, *file, error, reading);
    return reading;
  }
  Format format = request.accepting == Accepting::OneFormat ? request.format : formats::Sniff(file->Text());
  ReadBytes(request, format, *file, levels, reading);
  return reading;
}

// The whole open level file, for a format read from memory. A failed read is the run's error.
std::unique_ptr<SourceFile> LoadWholeFile(LevelFileState& file) {
  auto whole = std::make_unique<SourceFile>();  // large: kept out of the stack
  if (LoadWholeLevelFile(file, *whole) != 0) RecordIoError(IoReadFault);
  return whole;
}

// A recorded error ends the editor's run at its next test.
bool EndsTheRun(LevelSetReading& reading) {
  if (PendingIoError() == 0) return false;
  RefuseOnScreen(IoErrorDescription(PendingIoError()), ReadVerdict::ReadFailed, reading);
  return true;
}

// The editor's level file by the level file reader: the header test, then the 25 level reads.
void ReadEditorLevelFile(const LevelSetRequest& request, LevelFileState& file, LevelSet& levels,
                         LevelSetReading& reading) {
  if (!CheckLevelFileHeader(file)) {
    if (EndsTheRun(reading)) return;
    RefuseOnScreen(formats::FormatMessage, ReadVerdict::Refused, reading);
    // Whatever goes wrong while looking for the hint leaves the verdict as it was.
    auto whole = std::make_unique<SourceFile>();  // large: kept out of the stack
    if (LoadWholeLevelFile(file, *whole) == 0) SuggestImport(request, *whole, reading);
    return;
  }
  for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(file, levels, level);
}

void ReadEditorFile(const LevelSetRequest& request, LevelFileState& file, LevelSet& levels,
                    LevelSetReading& reading) {
  ReopenLevelFile(file);
  if (EndsTheRun(reading)) return;
  std::string_view start = PeekLevelFileStart(file);
  if (EndsTheRun(reading)) return;
  reading.format = formats::Sniff(start);
  if (reading.format == Format::Ti85LevelFile) return ReadEditorLevelFile(request, file, levels, reading);
  // Of the sources, the editor opens only its own save; any other meets the header test, and fails it.
  if (reading.format == Format::AsmSource && !formats::BeginsAsEditorSource(start))
    return RefuseOnScreen(formats::FormatMessage, ReadVerdict::Refused, reading);
  std::unique_ptr<SourceFile> whole = LoadWholeFile(file);
  if (EndsTheRun(reading)) return;
  ReadBytes(request, reading.format, *whole, levels, reading);
}

// The level file is opened once; it is closed before the editor starts, and a close that finds
// an error ends the run there.
LevelSetReading ReadForEditor(const LevelSetRequest& request, LevelSet& levels) {
  LevelSetReading reading;
  LevelFileState file;
  AssignLevelFile(file, request.name);
  if (!OpenLevelFile(file)) {
    RefuseOnScreen(MissingFileMessage, ReadVerdict::Missing, reading);
    return reading;
  }
  ReadEditorFile(request, file, levels, reading);
  if (reading.verdict != ReadVerdict::Taken) {
    if (file.fd >= 0) CloseLevelFile(file);  // open: nothing to record
    return reading;
  }
  CloseLevelFile(file);
  EndsTheRun(reading);
  return reading;
}

}  // namespace

LevelSetReading ReadNamedLevelSet(const LevelSetRequest& request, LevelSet& levels) {
  return request.accepting == Accepting::WhatTheEditorOpens ? ReadForEditor(request, levels)
                                                             : ReadForQxlevels(request, levels);
}

const char* ShownFileName(const char* name, Accepting accepting) {
  return IsStandardStream(name, accepting) ? "<stdin>" : name;
}
