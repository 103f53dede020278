// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// The cables qxlink offers, as --cable names them: not the link library's TiEmu cable, which
// moves nothing until both ends are open and says nothing, nor its TCP, null or linkport cables,
// which do nothing in Debian's build.
#pragma once

enum class CableKind { SilverLink, Grey, Black, Parallel, Virtual };

struct CableChoice {
  CableKind kind = CableKind::SilverLink;
  int port = 1;  // 1 to 4: which cable of its kind, or which port
};

// "usb" (the USB SilverLink, the default), "grey:N" and "black:N" (serial: N 1 to 4, /dev/ttyS0
// to /dev/ttyS3), "parallel:N" (/dev/parport0 to 3), "vti:N" (the library's virtual cable, for
// tests); "usb:N" for the Nth SilverLink. False for anything else.
bool ParseCable(const char* text, CableChoice& choice);
// "the USB SilverLink cable", "the grey serial cable on /dev/ttyS0", ...
const char* DescribeCable(const CableChoice& choice, char* text, int size);
