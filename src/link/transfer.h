// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// One transfer over the cable, bounded in wall-clock time. The link library's calls busy-wait,
// count their own timeouts in processor time, and one of them (a receive with nobody sending)
// never returns: so they run in a child process that reports every byte the calculator sends
// through a pipe, and the parent, which never calls the library, judges the transfer from those
// bytes as they come, and ends the child at the deadline, on Ctrl+C, or as soon as the
// calculator's answer decides the outcome.
#pragma once

#include <array>
#include <string_view>

#include "link/cable_choice.h"
#include "link/link_exchange.h"

enum class LinkDirection { Send, Receive };

struct LinkJob {
  LinkDirection direction = LinkDirection::Send;
  CableChoice cable;
  int timeoutSeconds = 60;
  std::string_view variable;          // to send: the data of QXLEVELS
  const char* instruction = nullptr;  // to the person, once the cable is open
};

struct LinkReport {
  LinkOutcome outcome = LinkOutcome::Pending;
  LinkExchange exchange;
  std::array<char, 512> libraryMessage{};  // why the cable could not be opened, from the library
};

// Runs the transfer; the report says how it ended. Messages to the person go to standard error:
// only the instruction, when the cable is open.
void RunTransfer(const LinkJob& job, LinkReport& report);

// In the child: opens the cable, makes the one library call, reports on `reportFd`, and exits.
[[noreturn]] void RunLinkLibrary(const LinkJob& job, int reportFd);

// The link library's results for a read and a write that timed out (its ERROR_READ_TIMEOUT and
// ERROR_WRITE_TIMEOUT), here where the parent, which includes none of its headers, sees them.
constexpr int LibraryReadTimeout = 4;
constexpr int LibraryWriteTimeout = 6;

// The child's reports, each a kind byte, a 16-bit length (little end first) and that many bytes.
namespace link_report {
constexpr char Attached = 'A';  // the cable is open
constexpr char Failed = 'F';    // it could not be: the library's result (4 bytes), then its message
constexpr char Heard = 'R';     // bytes from the calculator
constexpr char Returned = 'D';  // the library's call returned: its result (4 bytes)
}  // namespace link_report
