/*
 * Error and notice texts sit in fixed buffers of this file, so recording one allocates nothing.
 * The error number doubles as the flag: while it is nonzero, later errors are dropped, whereas
 * notices go on joining until ClearIoError resets both.
 */
#include "io/io_error.h"

#include <array>

namespace {

int pendingIoError = 0;  // 0: none recorded
std::array<char, 1024> detail{};
size_t detailLength = 0;
std::array<char, 1024> notice{};
size_t noticeLength = 0;

void AppendNotice(std::string_view text) {
  for (char c : text)
    if (noticeLength < notice.size()) notice[noticeLength++] = c;
}

}  // namespace

void RecordIoError(int number) { RecordIoError(number, {}); }

void RecordIoError(int number, std::string_view text) {
  if (pendingIoError != 0) return;
  pendingIoError = number;
  // No terminating zero is stored, so the length alone says where the text ends.
  detailLength = text.size() < detail.size() ? text.size() : detail.size();
  for (size_t i = 0; i < detailLength; ++i) detail[i] = text[i];
}

int PendingIoError() { return pendingIoError; }

std::string_view PendingIoErrorDetail() { return {detail.data(), pendingIoError != 0 ? detailLength : 0}; }

void RecordIoNotice(std::string_view line) {
  if (noticeLength > 0) AppendNotice("; ");
  AppendNotice(line);
}

// The view keeps the length it was made with: after another notice it must be fetched anew.
std::string_view PendingIoNotice() { return {notice.data(), noticeLength}; }

void ClearIoError() {
  pendingIoError = 0;
  detailLength = 0;
  noticeLength = 0;
}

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
