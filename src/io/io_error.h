// The pending input/output error: a failed file operation records its number instead of stopping
// the program, and later file and screen output stands still until the run tests for it.
#pragma once

#include <string_view>

// The error numbers, which become the exit status. None is 0, 2, 64, 78 or 255: those already
// mean something to a calling script.
enum IoErrorNumber : int {
  IoCannotOpen = 3,      // a file cannot be opened for reading
  IoCannotCreate = 5,    // a file cannot be created or emptied for writing
  IoReadFault = 100,     // a read failed
  IoWriteFault = 101,    // a write fell short: disk full, file size limit, device error
  IoNotOpen = 103,       // closing (or using) a file that is not open
};

// Keeps the first failure only: what follows it is a consequence.
void RecordIoError(int number);
// With a line for the report that says what failed and why, e.g. "cannot create QXLEVELS.ASM:
// Is a directory"; a longer one is cut.
void RecordIoError(int number, std::string_view detail);
int PendingIoError();  // 0 when none
// The recorded error's line; empty when none was given.
std::string_view PendingIoErrorDetail();
// A line for the end of the run that changes no status: a save that stands, though not in every
// respect ("QXLEVELS.ASM is saved, but ..."). A second one is added after "; ".
void RecordIoNotice(std::string_view line);
std::string_view PendingIoNotice();  // empty when none
// Forgets the record and the notices; only for the start of a run.
void ClearIoError();
// The short text a report gives for an error number.
const char* IoErrorDescription(int number);
