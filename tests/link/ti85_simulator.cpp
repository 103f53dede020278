// qxlink's tests -- a TI-85 on the link library's virtual cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// Plays one side of the calculator's link protocol, as the protocol's description has it, on
// the virtual cable's end PORT; the tests run it in an IPC namespace of their own, the other end
// taken by qxlink.
//
//   ti85_simulator PORT PLAY [FILE [NAME]]
//
// The calculator receiving (the person put it in its link menu's receive mode):
//   receive FILE   ACK and CTS the variable, ACK its data and the end; the data stored in FILE
//   silent         not in receive mode: answers nothing
//   skip | exit | no-room   ACK the variable, then refuse it with that code
//   error          ERR after the data
//   cut            stops halfway through the data, as a cable pulled out
// The calculator sending (the person chose QXLEVELS in its link menu and sent it):
//   send FILE [NAME]      the variable NAME (default QXLEVELS), a string of FILE's bytes
//   send-damaged FILE     its data with a wrong checksum
//   send-cut FILE         stops halfway through the data
// It prints "ready" on standard output once its end of the cable is open, and after its part
// it stays, silent, until it is ended (30 seconds at most).
#define restrict __restrict
#include <ticables.h>
#undef restrict
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t ComputerId = 0x05, CalculatorId = 0x85;
constexpr uint8_t Var = 0x06, Cts = 0x09, Data = 0x15, Refusal = 0x36, Ack = 0x56, Err = 0x5A, Eot = 0x92;

struct Packet {
  uint8_t id = 0, command = 0;
  std::vector<uint8_t> data;
};

CableHandle* cable = nullptr;  // the simulator's one cable, for its whole short run

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "ti85_simulator: %s\n", what);
  std::exit(2);
}

[[noreturn]] void StaySilent() {
  std::fflush(stdout);
  sleep(30);
  std::exit(0);
}

bool CarriesData(uint8_t command) { return command == Var || command == Data || command == Refusal; }

void SendBytes(const std::vector<uint8_t>& bytes) {
  if (ticables_cable_send(cable, const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())) != 0)
    Fail("cannot send");
}

std::vector<uint8_t> PacketBytes(uint8_t command, const std::vector<uint8_t>& data, int checksumOffset = 0) {
  std::vector<uint8_t> bytes = {CalculatorId, command, static_cast<uint8_t>(data.size() & 0xFF),
                                static_cast<uint8_t>(data.size() >> 8)};
  if (!CarriesData(command)) return bytes;
  unsigned sum = checksumOffset;
  for (uint8_t byte : data) sum += byte;
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.push_back(static_cast<uint8_t>(sum & 0xFF));
  bytes.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
  return bytes;
}

void SendPacket(uint8_t command, const std::vector<uint8_t>& data = {}) { SendBytes(PacketBytes(command, data)); }

void ReceiveBytes(uint8_t* bytes, size_t count) {
  if (ticables_cable_recv(cable, bytes, static_cast<uint32_t>(count)) != 0) Fail("nothing came");
}

Packet ReceivePacket() {
  uint8_t header[4];
  ReceiveBytes(header, 4);
  Packet packet{header[0], header[1], {}};
  if (packet.id != ComputerId) Fail("a packet from no computer");
  if (!CarriesData(packet.command)) return packet;
  packet.data.resize(header[2] | header[3] << 8);
  ReceiveBytes(packet.data.data(), packet.data.size());
  uint8_t checksum[2];
  ReceiveBytes(checksum, 2);
  unsigned sum = 0;
  for (uint8_t byte : packet.data) sum += byte;
  if ((sum & 0xFFFF) != static_cast<unsigned>(checksum[0] | checksum[1] << 8)) Fail("a wrong checksum");
  return packet;
}

void Expect(uint8_t command) {
  if (ReceivePacket().command != command) Fail("an unexpected packet");
}

std::vector<uint8_t> ReadFile(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) Fail("cannot read the file");
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

void Receive(const std::string& play, const char* store) {
  Packet header = ReceivePacket();
  if (header.command != Var) Fail("no variable header");
  SendPacket(Ack);
  if (play == "skip" || play == "exit" || play == "no-room") {
    uint8_t code = play == "exit" ? 0x01 : play == "skip" ? 0x02 : 0x03;
    SendPacket(Refusal, {code});
    StaySilent();
  }
  SendPacket(Cts);
  Expect(Ack);
  if (play == "cut") {
    uint8_t some[40];
    ReceiveBytes(some, sizeof some);
    StaySilent();
  }
  Packet data = ReceivePacket();
  if (data.command != Data) Fail("no data");
  if (play == "error") {
    SendPacket(Err);
    StaySilent();
  }
  SendPacket(Ack);
  Expect(Eot);
  SendPacket(Ack);
  FILE* file = std::fopen(store, "wb");
  if (file == nullptr || std::fwrite(data.data.data(), 1, data.data.size(), file) != data.data.size())
    Fail("cannot store");
  std::fclose(file);
}

void Send(const std::string& play, const char* from, const char* name) {
  std::vector<uint8_t> variable = ReadFile(from);
  std::vector<uint8_t> header = {static_cast<uint8_t>(variable.size() & 0xFF),
                                 static_cast<uint8_t>(variable.size() >> 8), 0x0C,
                                 static_cast<uint8_t>(std::strlen(name))};
  for (size_t i = 0; i < 8; ++i) header.push_back(i < std::strlen(name) ? static_cast<uint8_t>(name[i]) : ' ');
  SendPacket(Var, header);
  Expect(Ack);
  Expect(Cts);
  SendPacket(Ack);
  std::vector<uint8_t> data = PacketBytes(Data, variable, play == "send-damaged" ? 1 : 0);
  if (play == "send-cut") {
    data.resize(data.size() / 2);
    SendBytes(data);
    StaySilent();
  }
  SendBytes(data);
  if (play == "send-damaged") StaySilent();
  Expect(Ack);
  SendPacket(Eot);
  Expect(Ack);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: ti85_simulator PORT PLAY [FILE [NAME]]");
  std::string play = argv[2];
  const char* file = argc > 3 ? argv[3] : nullptr;
  ticables_library_init();
  cable = ticables_handle_new(CABLE_VTI, static_cast<CablePort>(std::atoi(argv[1])));
  ticables_options_set_timeout(cable, 100);
  if (cable == nullptr || ticables_cable_open(cable) != 0) Fail("cannot open the virtual cable");
  std::puts("ready");
  std::fflush(stdout);
  if (play == "silent") StaySilent();
  if (play.starts_with("send")) {
    if (file == nullptr) Fail("send needs a file");
    Send(play, file, argc > 4 ? argv[4] : "QXLEVELS");
  } else {
    if (play == "receive" && file == nullptr) Fail("receive needs a file");
    Receive(play, file);
  }
  StaySilent();
}
