// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
#include "link/cable_choice.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct CableName {
  const char* name;
  CableKind kind;
  bool needsPort;
};

constexpr std::array<CableName, 5> CableNames = {{
    {"usb", CableKind::SilverLink, false},
    {"grey", CableKind::Grey, true},
    {"black", CableKind::Black, true},
    {"parallel", CableKind::Parallel, true},
    {"vti", CableKind::Virtual, true},
}};

}  // namespace

bool ParseCable(const char* text, CableChoice& choice) {
  const char* colon = std::strchr(text, ':');
  size_t nameLength = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  for (const CableName& entry : CableNames) {
    if (std::strlen(entry.name) != nameLength || std::strncmp(text, entry.name, nameLength) != 0) continue;
    if (colon == nullptr) {
      if (entry.needsPort) return false;
      choice = {entry.kind, 1};
      return true;
    }
    // One digit, 1 to 4: the ports the library knows.
    if (colon[1] < '1' || colon[1] > '4' || colon[2] != '\0') return false;
    choice = {entry.kind, colon[1] - '0'};
    return true;
  }
  return false;
}

const char* DescribeCable(const CableChoice& choice, char* text, int size) {
  int device = choice.port - 1;
  switch (choice.kind) {
    case CableKind::SilverLink:
      if (choice.port == 1) std::snprintf(text, static_cast<size_t>(size), "the USB SilverLink cable");
      else std::snprintf(text, static_cast<size_t>(size), "USB SilverLink cable %d", choice.port);
      break;
    case CableKind::Grey:
      std::snprintf(text, static_cast<size_t>(size), "the grey serial cable on /dev/ttyS%d", device);
      break;
    case CableKind::Black:
      std::snprintf(text, static_cast<size_t>(size), "the black serial cable on /dev/ttyS%d", device);
      break;
    case CableKind::Parallel:
      std::snprintf(text, static_cast<size_t>(size), "the parallel cable on /dev/parport%d", device);
      break;
    case CableKind::Virtual:
      std::snprintf(text, static_cast<size_t>(size), "the virtual cable, end %d", choice.port);
      break;
  }
  return text;
}
