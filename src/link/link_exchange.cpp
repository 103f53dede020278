// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
#include "link/link_exchange.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t HeaderSize = 4;

unsigned WordAt(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

// Needs the four header bytes already heard. A packet with data counts its length field and two
// checksum bytes, so 467 bytes of data make 4 + 467 + 2 = 473. For the other commands the length
// field is ignored and the packet is 4 bytes.
size_t PacketSize(const LinkExchange& exchange) {
  const uint8_t* header = exchange.packet.data();
  return ti85::CarriesData(header[1]) ? HeaderSize + WordAt(header + 2) + 2 : HeaderSize;
}

// The name is cut to the shortest of its stated length, the eight bytes of the field and what the
// packet really holds, so a wrong length byte reads nothing past the packet.
void TakeVariableHeader(LinkExchange& exchange, const uint8_t* data, size_t length) {
  if (length < 4) return;
  exchange.variableHeard = true;
  exchange.announcedSize = WordAt(data);
  exchange.type = data[2];
  size_t nameSize = std::min<size_t>({data[3], ti85::NameSize, length - 4});
  std::memcpy(exchange.name.data(), data + 4, nameSize);
  exchange.nameSize = nameSize;
}

// Relies on the variable header having come first: with none heard, announcedSize is 0 and any
// data that is not empty counts as damaged. The caller has checked that length fits the array.
void TakeData(LinkExchange& exchange, const uint8_t* data, size_t length, bool checksumGood) {
  exchange.dataWhole = true;
  exchange.dataDamaged = !checksumGood || length != exchange.announcedSize;
  std::memcpy(exchange.data.data(), data, length);
  exchange.dataSize = length;
}

void TakePacket(LinkExchange& exchange) {
  const uint8_t* header = exchange.packet.data();
  uint8_t command = header[1];
  size_t length = ti85::CarriesData(command) ? WordAt(header + 2) : 0;
  const uint8_t* data = header + HeaderSize;
  // The packet buffer has 4102 bytes, so the largest length that passes is 4096, which is also the
  // size of exchange.data.
  bool kept = HeaderSize + length + 2 <= exchange.packet.size();
  bool checksumGood = false;
  if (kept && ti85::CarriesData(command)) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) sum += data[i];
    checksumGood = (sum & 0xFFFF) == WordAt(data + length);
  }
  switch (command) {
    case ti85::Cts: exchange.clearToSend = true; break;
    // An ACK that comes before the calculator is clear to send answers an earlier packet; counting
    // it would let JudgeSend reach its two acknowledgements one packet early.
    case ti85::Ack:
      if (exchange.clearToSend) ++exchange.acksAfterClear;
      break;
    case ti85::Refusal:
      if (kept && length >= 1) exchange.refusal = data[0];
      break;
    case ti85::Err: exchange.checksumError = true; break;
    case ti85::Var:
      if (kept) TakeVariableHeader(exchange, data, length);
      break;
    case ti85::Data:
      if (kept) TakeData(exchange, data, length, checksumGood);
      else exchange.dataTooLarge = exchange.dataWhole = true;
      break;
    case ti85::Eot: exchange.endHeard = true; break;
    default: break;
  }
}

}  // namespace

// A data command missing here would be taken as four bytes long, and its data then read as the
// headers of further packets.
bool ti85::CarriesData(uint8_t command) {
  return command == Var || command == Data || command == Refusal || command == Request || command == RequestToSend;
}

void HearCalculator(LinkExchange& exchange, const uint8_t* bytes, size_t count) {
  if (count > 0) exchange.heardAnything = true;
  for (size_t i = 0; i < count; ++i) {
    // A packet too large to keep is counted through to its end, its bytes dropped.
    if (exchange.packetHeard < exchange.packet.size()) exchange.packet[exchange.packetHeard] = bytes[i];
    ++exchange.packetHeard;
    if (exchange.packetHeard >= HeaderSize && exchange.packetHeard == PacketSize(exchange)) {
      TakePacket(exchange);
      exchange.packetHeard = 0;
    }
  }
}

LinkOutcome JudgeSend(const LinkExchange& exchange, LibraryEnd library, bool over) {
  // A refusal or a checksum error decides at once, even while the library's call still runs and
  // whatever it returns later.
  switch (exchange.refusal) {
    case ti85::RefusedExit: return LinkOutcome::GaveUp;
    case ti85::RefusedSkip: return LinkOutcome::Skipped;
    case ti85::RefusedNoRoom: return LinkOutcome::NoRoom;
    default: break;
  }
  if (exchange.checksumError) return LinkOutcome::ChecksumError;
  if (exchange.clearToSend && exchange.acksAfterClear >= 2 && library.returned && library.result == 0)
    return LinkOutcome::Done;
  if (!over) return LinkOutcome::Pending;
  // Before the calculator is clear to send, it may wait for the person, and nothing was stored.
  return exchange.clearToSend ? LinkOutcome::Cut : LinkOutcome::NoAnswer;
}

LinkOutcome JudgeReceive(const LinkExchange& exchange, LibraryEnd library, bool over) {
  // Damaged data decides without waiting for the end of the transmission or for the library.
  if (exchange.dataWhole && exchange.dataDamaged) return LinkOutcome::ChecksumError;
  if (exchange.variableHeard && exchange.dataWhole && exchange.endHeard && library.returned && library.result == 0)
    return LinkOutcome::Done;
  if (!over) return LinkOutcome::Pending;
  return exchange.heardAnything ? LinkOutcome::Cut : LinkOutcome::NoAnswer;
}
