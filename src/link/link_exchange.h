// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// What the calculator has said during one transfer, heard byte by byte as the cable delivers
// them, and what that makes of the transfer. The link library's own result is no proof: it
// reports success for a variable the calculator skipped, and a timeout for one the person gave up
// on, so every judgement here rests on the calculator's own packets.
//
// A packet: machine id, command, length (16 bits, little end first); the commands that carry data
// then have `length` bytes and a checksum, the low 16 bits of their sum, little end first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ti85 {
constexpr uint8_t ComputerId = 0x05;
constexpr uint8_t CalculatorId = 0x85;
constexpr uint8_t Var = 0x06;      // a variable header: size, type, name length, name
constexpr uint8_t Cts = 0x09;      // clear to send
constexpr uint8_t Data = 0x15;     // the variable's bytes
constexpr uint8_t Refusal = 0x36;  // one byte: RefusedExit, RefusedSkip or RefusedNoRoom
constexpr uint8_t Ack = 0x56;
constexpr uint8_t Err = 0x5A;  // checksum error: the packet is due again
constexpr uint8_t Eot = 0x92;
constexpr uint8_t Request = 0xA2;
constexpr uint8_t RequestToSend = 0xC9;
constexpr uint8_t RefusedExit = 0x01;    // the person gave up
constexpr uint8_t RefusedSkip = 0x02;    // a variable of that name is kept
constexpr uint8_t RefusedNoRoom = 0x03;  // out of memory
constexpr uint8_t StringType = 0x0C;
constexpr size_t NameSize = 8;
// True for the commands that carry data and a checksum.
bool CarriesData(uint8_t command);
}  // namespace ti85

// The largest variable kept; a level set's is 467 bytes.
constexpr size_t MaxVariableSize = 4096;

struct LinkExchange {
  // The packet being heard, until it is whole: its bytes (as many as fit) and how many it has.
  std::array<uint8_t, 4 + MaxVariableSize + 2> packet{};
  size_t packetHeard = 0;
  bool heardAnything = false;
  // The calculator receiving.
  bool clearToSend = false;
  int acksAfterClear = 0;  // one for the data, one for the end of the transmission
  uint8_t refusal = 0;     // the code of a refusal, 0 for none
  bool checksumError = false;
  // The calculator sending.
  bool variableHeard = false;
  std::array<char, ti85::NameSize> name{};
  size_t nameSize = 0;
  uint8_t type = 0;
  size_t announcedSize = 0;
  std::array<char, MaxVariableSize> data{};
  size_t dataSize = 0;
  bool dataWhole = false;
  bool dataDamaged = false;  // its checksum is wrong, or it is not the size announced
  bool dataTooLarge = false;
  bool endHeard = false;
  std::string_view Name() const { return {name.data(), nameSize}; }
  std::string_view Data() const { return {data.data(), dataSize}; }
};

// Takes the calculator's next bytes.
void HearCalculator(LinkExchange& exchange, const uint8_t* bytes, size_t count);

enum class LinkOutcome {
  Pending,        // nothing decided yet
  Done,           // sent and acknowledged to the end, or received whole
  NoCable,        // the cable could not be opened
  NoAnswer,       // the calculator said nothing (or nothing but the first ACK) in time
  GaveUp,         // the person gave up on the calculator (EXIT)
  Skipped,        // the calculator kept its own variable of that name (SKIP)
  NoRoom,         // the calculator is out of memory
  ChecksumError,  // the calculator reported a checksum error, or its data arrived damaged
  Cut,            // the transfer began and broke off
  Interrupted,    // Ctrl+C
};

// What the library said when its call returned.
struct LibraryEnd {
  bool returned = false;
  int result = 0;
};

// The outcome of a send so far; `over` once the time is up or the library's call has ended and
// nothing more will come.
LinkOutcome JudgeSend(const LinkExchange& exchange, LibraryEnd library, bool over);
LinkOutcome JudgeReceive(const LinkExchange& exchange, LibraryEnd library, bool over);
