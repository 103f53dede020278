// qxlink -- sends and receives Quibrix level sets over the TI-85 link cable.
// Copyright (c) 2026 the qxedit developers. Licensed under the GNU General Public License,
// version 2 only, as the TI link libraries it links are (see LICENSE).
//
// The child's side of a transfer: the only code that calls the TI link libraries. Guards against
// what the libraries do with a TI-85:
// - the silent receive returns at once with nothing: only the non-silent call receives;
// - a send in the normal mode leaves out the end of the transmission: MODE_SEND_ONE_VAR sends it;
// - attaching a cable logs GLib criticals about its own handle: the libraries' log is kept off
//   standard error.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// The libraries' headers are C: their charset header says `restrict`, which C++ spells otherwise.
#define restrict __restrict
#include <ticables.h>
#include <ticalcs.h>
#include <tifiles.h>
#undef restrict

#include "io/write_all.h"
#include "link/transfer.h"

namespace {

struct Reporter {
  int fd;
  void Send(char kind, const void* bytes, size_t count) {
    uint8_t head[3] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(count & 0xFF),
                       static_cast<uint8_t>(count >> 8)};
    if (!WriteAll(fd, head, sizeof head) || !WriteAll(fd, bytes, count)) _exit(1);  // the parent is gone
  }
  // Bytes heard, in records of a length the report's 16 bits can hold.
  void SendHeard(const uint8_t* bytes, size_t count) {
    constexpr size_t Piece = 4096;
    for (size_t at = 0; at < count; at += Piece) Send(link_report::Heard, bytes + at, std::min(Piece, count - at));
  }
  void Result(char kind, int result, const char* message = "") {
    uint8_t bytes[4 + 400];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<unsigned>(result) >> (8 * i));
    size_t length = std::min(std::strlen(message), sizeof bytes - 4);
    std::memcpy(bytes + 4, message, length);
    Send(kind, bytes, 4 + length);
  }
};

// What the hook returns becomes the operation's result: it passes each one on as it was.
int HearCable(CableHandle*, uint32_t, const CableEventData* event, void* user) {
  if (event->type == CABLE_EVENT_TYPE_AFTER_RECV && event->retval == 0 && event->data.data.data != nullptr)
    static_cast<Reporter*>(user)->SendHeard(event->data.data.data, event->data.data.len);
  return event->retval;
}

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void KeepLibraryLogsOffTheTerminal() {
  for (const char* domain : {"ticables", "ticalcs", "tifiles", "ticonv"})
    g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      Quiet, nullptr);
}

CableModel ModelOf(CableKind kind) {
  switch (kind) {
    case CableKind::SilverLink: return CABLE_SLV;
    case CableKind::Grey: return CABLE_GRY;
    case CableKind::Black: return CABLE_BLK;
    case CableKind::Parallel: return CABLE_PAR;
    case CableKind::Virtual: return CABLE_VTI;
  }
  return CABLE_NUL;
}

// The library words its errors as "Msg: what. Cause: a paragraph of advice. System: the error";
// the program gives its own advice, so only what happened is kept: "what (the error)".
void ShortenLibraryMessage(char* text) {
  std::string_view whole(text);
  if (!whole.starts_with("Msg: ")) return;
  std::string_view what = whole.substr(5, whole.find(" Cause:") - 5);
  while (!what.empty() && (what.back() == ' ' || what.back() == '.')) what.remove_suffix(1);
  size_t systemAt = whole.find("System: ");
  std::string_view system = systemAt == std::string_view::npos ? std::string_view() : whole.substr(systemAt + 8);
  while (!system.empty() && system.back() == ' ') system.remove_suffix(1);
  char shortened[400];
  if (system.empty())
    std::snprintf(shortened, sizeof shortened, "%.*s", static_cast<int>(what.size()), what.data());
  else
    std::snprintf(shortened, sizeof shortened, "%.*s (%.*s)", static_cast<int>(what.size()), what.data(),
                  static_cast<int>(system.size()), system.data());
  std::strcpy(text, shortened);
}

// The library's text for its error, on one line.
void LibraryMessage(int error, char* text, size_t size) {
  char* message = nullptr;
  text[0] = '\0';
  if (ticables_error_get(error, &message) == 0 && message != nullptr) {
    std::strncpy(text, message, size - 1);
    ticables_error_free(message);
  } else if (ticalcs_error_get(error, &message) == 0 && message != nullptr) {
    std::strncpy(text, message, size - 1);
    ticalcs_error_free(message);
  }
  text[size - 1] = '\0';
  for (char* c = text; *c != '\0'; ++c)
    if (*c == '\n' || *c == '\r') *c = ' ';
  ShortenLibraryMessage(text);
}

void Nothing() {}

int SendVariable(CalcHandle* calc, std::string_view variable) {
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  VarEntry* entry = tifiles_ve_create();
  std::memcpy(entry->name, "QXLEVELS", 9);
  entry->type = ti85::StringType;
  entry->size = static_cast<uint32_t>(variable.size());
  entry->data = static_cast<uint8_t*>(tifiles_ve_alloc_data(variable.size()));
  std::memcpy(entry->data, variable.data(), variable.size());
  tifiles_content_add_entry(content, entry);
  int result = ticalcs_calc_send_var(calc, MODE_SEND_ONE_VAR, content);
  tifiles_content_delete_regular(content);
  return result;
}

int ReceiveVariable(CalcHandle* calc) {
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  VarEntry* entry = nullptr;
  int result = ticalcs_calc_recv_var_ns(calc, MODE_NORMAL, content, &entry);
  tifiles_content_delete_regular(content);
  return result;
}

static_assert(LibraryReadTimeout == ERROR_READ_TIMEOUT && LibraryWriteTimeout == ERROR_WRITE_TIMEOUT);

}  // namespace

void RunLinkLibrary(const LinkJob& job, int reportFd) {
  Reporter reporter{reportFd};
  KeepLibraryLogsOffTheTerminal();
  ticables_library_init();
  tifiles_library_init();
  ticalcs_library_init();
  CableHandle* cable = ticables_handle_new(ModelOf(job.cable.kind), static_cast<CablePort>(job.cable.port));
  CalcHandle* calc = ticalcs_handle_new(CALC_TI85);
  if (cable == nullptr || calc == nullptr) {
    reporter.Result(link_report::Failed, -1, "the link library could not make its handles");
    _exit(0);
  }
  // The parent keeps the deadline; the library's own, in processor time, comes later.
  ticables_options_set_timeout(cable, static_cast<unsigned>(job.timeoutSeconds) * 10 + 50);
  ticables_cable_set_event_user_pointer(cable, &reporter);
  ticables_cable_set_event_hook(cable, HearCable);
  CalcUpdate update{};
  update.start = update.stop = update.refresh = update.pbar = update.label = Nothing;
  ticalcs_update_set(calc, &update);
  if (int error = ticalcs_cable_attach(calc, cable); error != 0) {
    char message[400];
    LibraryMessage(error, message, sizeof message);
    reporter.Result(link_report::Failed, error, message);
    _exit(0);
  }
  reporter.Send(link_report::Attached, nullptr, 0);
  int result = job.direction == LinkDirection::Send ? SendVariable(calc, job.variable) : ReceiveVariable(calc);
  char message[400] = "";
  if (result != 0) LibraryMessage(result, message, sizeof message);
  reporter.Result(link_report::Returned, result, message);
  ticalcs_cable_detach(calc);
  _exit(0);
}
