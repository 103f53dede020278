// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
#pragma once

// The whole command line, argv[0] included: help, version, send or receive. Gives the exit status.
int RunQxlink(int argc, char** argv);
