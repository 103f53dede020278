#include "io/io_error.h"

namespace {

int pendingIoError = 0;  // 0: none recorded

}  // namespace

void RecordIoError(int number) {
  if (pendingIoError == 0) pendingIoError = number;
}

int PendingIoError() { return pendingIoError; }

void ClearIoError() { pendingIoError = 0; }

const char* IoErrorDescription(int number) {
  switch (number) {
    case IoCannotOpen: return "cannot open file";
    case IoCannotCreate: return "cannot create file";
    case IoReadFault: return "read fault";
    case IoWriteFault: return "write fault or disk full";
    case IoNotOpen: return "file not open";
    default: return "input/output error";
  }
}
