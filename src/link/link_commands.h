// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// qxlink's two commands. Each gives the exit status; messages go to standard error.
#pragma once

#include "level/level.h"
#include "link/cable_choice.h"

// Exit statuses. The calculator's own answers first, by the code it refuses with; then the BSD
// sysexits, as qxlevels has them, for the rest.
constexpr int ExitDone = 0;
constexpr int ExitGaveUp = 1;         // the person gave up on the calculator (its EXIT)
constexpr int ExitSkipped = 2;        // the calculator kept its own QXLEVELS (its SKIP)
constexpr int ExitNoRoom = 3;         // the calculator is out of memory
constexpr int ExitChecksumError = 4;  // a checksum error, reported by the calculator or found in its data
constexpr int ExitUsage = 64;         // EX_USAGE: a wrong call
constexpr int ExitRefused = 65;       // EX_DATAERR: a level set that is refused, sent or received
constexpr int ExitNoInput = 66;       // EX_NOINPUT: the level set to send cannot be opened
constexpr int ExitNoCable = 69;       // EX_UNAVAILABLE: the cable cannot be opened
constexpr int ExitCannotCreate = 73;  // EX_CANTCREAT: the output cannot be created
constexpr int ExitIoError = 74;       // EX_IOERR: a file read or write failed
constexpr int ExitNoAnswer = 75;      // EX_TEMPFAIL: the calculator did not answer in time
constexpr int ExitCut = 76;           // EX_PROTOCOL: the transfer began and broke off
constexpr int ExitInterrupted = 130;  // Ctrl+C (or another break signal), as a shell counts it

struct LinkOptions {
  CableChoice cable;
  int timeoutSeconds = 60;
};

// The level set (a level file, a source, a file received by a link program, "default") to the
// calculator, as the variable QXLEVELS that qxlevels pack writes for it.
int SendLevels(const char* file, const LinkOptions& options);
// QXLEVELS from the calculator to the level file qxlevels import writes of it; an old file whose
// bytes differ is kept as OUTPUT~ when `backup`.
int ReceiveLevels(const char* output, bool backup, const LinkOptions& options);

// The one reading of a named level set to send; says why on standard error when it fails.
int ReadLevelSetToSend(const char* name, LevelSet& levels);
