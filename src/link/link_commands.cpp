// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// send and receive: the level set between the files qxlevels writes and the calculator, with
// what to do and what happened said in the calculator's terms.
#include "link/link_commands.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string_view>

#include "files/level_formats.h"
#include "files/safe_save.h"
#include "files/ti85_variable.h"
#include "io/ending_signals.h"
#include "io/io_error.h"
#include "link/transfer.h"

namespace {

// Each hint is used twice: in the instruction handed to RunTransfer, and again in the message when
// the wait runs out.
constexpr char ReceiveModeHint[] = "put the TI-85 in its link menu's receive mode";
constexpr char SendFromCalculatorHint[] = "send QXLEVELS from the calculator's link menu";

[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
  std::fputs("qxlink: ", stderr);
  va_list values;
  va_start(values, format);
  std::vfprintf(stderr, format, values);
  va_end(values);
  std::fputc('\n', stderr);
}

int NoCable(const LinkOptions& options, const LinkReport& report) {
  char cable[64];
  Say("cannot open %s: %s", DescribeCable(options.cable, cable, sizeof cable), report.libraryMessage.data());
  Say("is it plugged in, at both ends? Debian's udev rules give the SilverLink and the serial and");
  Say("parallel ports to the user at the computer; over ssh, or for a USB serial cable, join the");
  Say("dialout group (or add a udev rule of your own)");
  return ExitNoCable;
}

// Turns the outcome into a message and an exit status. The wording keeps the certain apart from
// the uncertain: after a skip, a lack of room or a checksum error nothing was stored, while a cut
// or an interruption leaves that open.
int SendEnded(const LinkReport& report, const LinkOptions& options, const char* file, size_t size) {
  switch (report.outcome) {
    case LinkOutcome::Done: Say("sent QXLEVELS (%zu bytes) from %s to the TI-85", size, file); return ExitDone;
    case LinkOutcome::NoCable: return NoCable(options, report);
    case LinkOutcome::NoAnswer:
      Say("the TI-85 did not answer within %d seconds: %s, then send again", options.timeoutSeconds, ReceiveModeHint);
      return ExitNoAnswer;
    case LinkOutcome::Skipped:
      Say("the TI-85 kept its own QXLEVELS (it skipped the one sent): nothing was stored; send again and "
          "overwrite it");
      return ExitSkipped;
    case LinkOutcome::GaveUp:
      Say("the transfer was given up on the TI-85 (EXIT): nothing was stored");
      return ExitGaveUp;
    case LinkOutcome::NoRoom:
      Say("the TI-85 has no room for QXLEVELS (%zu bytes): nothing was stored", size);
      return ExitNoRoom;
    case LinkOutcome::ChecksumError:
      Say("the TI-85 reported a checksum error: QXLEVELS was not stored; send again");
      return ExitChecksumError;
    case LinkOutcome::Cut:
      Say("the transfer was cut halfway: QXLEVELS may not be stored on the TI-85; send again");
      return ExitCut;
    case LinkOutcome::Interrupted:
    // Pending shares the interrupted ending below. With no default label, a compiler's switch
    // warning can point out an outcome added later.
    case LinkOutcome::Pending: break;
  }
  Say("interrupted: QXLEVELS may not be stored on the TI-85");
  return ExitInterrupted;
}

// What import would write of the variable: refused with import's reason, or saved.
int WriteReceived(const LinkExchange& exchange, const char* output, bool backup) {
  // Checked before Data() is used, so an oversized variable is neither wrapped nor read.
  if (exchange.dataTooLarge) {
    Say("%.*s from the TI-85: more than %zu bytes, no level set; nothing written",
        static_cast<int>(exchange.Name().size()), exchange.Name().data(), MaxVariableSize);
    return ExitRefused;
  }
  auto file = std::make_unique<formats::FileBytes>();  // large: kept out of the stack
  LevelSet levels;
  // The bare variable is wrapped as a file a link program would have saved, so that the reader for
  // such files can judge it and supply the reason for a refusal.
  Ti85LinkFileOfVariable(exchange.Name(), exchange.type, exchange.Data(), *file);
  formats::Reading reading = formats::Read(formats::Format::Ti85LinkFile, file->View(), levels);
  if (!reading.taken) {
    Say("%.*s from the TI-85: %.*s; nothing written", static_cast<int>(exchange.Name().size()),
        exchange.Name().data(), static_cast<int>(reading.reason.length), reading.reason.chars.data());
    return ExitRefused;
  }
  // The same buffer is used again: levels holds the decoded set by now, so the wrapped variable
  // may be overwritten. The output is built afresh from the set, not copied from the received
  // bytes.
  formats::Write(formats::Format::Ti85LevelFile, levels, *file);
  SaveFailure failure;
  if (!SaveFileSafely(output, file->bytes.data(), file->size, failure, {.keepOld = backup, .lastAct = true})) {
    Say("%.*s", static_cast<int>(failure.Reason().size()), failure.Reason().data());
    // A file that could not be created has a status of its own, 73 in the help; other save
    // failures give 74.
    return failure.number == IoCannotCreate ? ExitCannotCreate : ExitIoError;
  }
  // The count is the variable's data as received, not the size of the file written.
  Say("received QXLEVELS (%zu bytes) from the TI-85 and wrote %s", exchange.dataSize, output);
  return ExitDone;
}

int ReceiveEnded(const LinkReport& report, const LinkOptions& options, const char* output, bool backup) {
  switch (report.outcome) {
    case LinkOutcome::Done:
      // A break signal may arrive after the transfer has finished. Looking for it before
      // WriteReceived keeps the final message true: nothing written.
      if (BreakSignalArrived()) break;
      return WriteReceived(report.exchange, output, backup);
    case LinkOutcome::NoCable: return NoCable(options, report);
    case LinkOutcome::NoAnswer:
      Say("nothing came from the TI-85 within %d seconds (%s): nothing written", options.timeoutSeconds,
          SendFromCalculatorHint);
      return ExitNoAnswer;
    case LinkOutcome::ChecksumError:
      Say("QXLEVELS arrived damaged (its checksum is wrong): nothing written; send it again");
      return ExitChecksumError;
    case LinkOutcome::Cut:
      Say("the transfer from the TI-85 was cut halfway: nothing written");
      return ExitCut;
    // These outcomes have no wording of their own when receiving and end as interrupted.
    case LinkOutcome::GaveUp:
    case LinkOutcome::Skipped:
    case LinkOutcome::NoRoom:
    case LinkOutcome::Interrupted:
    case LinkOutcome::Pending: break;
  }
  Say("interrupted: nothing written");
  return ExitInterrupted;
}

}  // namespace

int SendLevels(const char* file, const LinkOptions& options) {
  LevelSet levels;
  // The complaint has already been printed by ReadLevelSetToSend, so its status is passed on
  // without another message and no transfer is started.
  if (int status = ReadLevelSetToSend(file, levels); status != ExitDone) return status;
  auto levelFile = std::make_unique<formats::FileBytes>();
  formats::Write(formats::Format::Ti85LevelFile, levels, *levelFile);
  // Only the variable's data goes over the cable, not the file around it. The view owns nothing,
  // so levelFile has to stay alive until RunTransfer returns.
  std::string_view variable = Ti85FirstVariableData(levelFile->View());
  char cable[64];
  char instruction[256];
  // A long file name is cut to fit the 256 bytes; that shortens only the text, since the set has
  // been read already.
  std::snprintf(instruction, sizeof instruction, "%s; sending QXLEVELS from %s over %s", ReceiveModeHint, file,
                DescribeCable(options.cable, cable, sizeof cable));
  auto report = std::make_unique<LinkReport>();
  RunTransfer({LinkDirection::Send, options.cable, options.timeoutSeconds, variable, instruction}, *report);
  return SendEnded(*report, options, file, variable.size());
}

int ReceiveLevels(const char* output, bool backup, const LinkOptions& options) {
  char cable[64];
  char instruction[256];
  std::snprintf(instruction, sizeof instruction, "%s; waiting %d seconds on %s", SendFromCalculatorHint,
                options.timeoutSeconds, DescribeCable(options.cable, cable, sizeof cable));
  auto report = std::make_unique<LinkReport>();
  // The empty braces stand for the variable, as there is nothing to send. output is first used in
  // WriteReceived, after the transfer has ended.
  RunTransfer({LinkDirection::Receive, options.cable, options.timeoutSeconds, {}, instruction}, *report);
  return ReceiveEnded(*report, options, output, backup);
}
