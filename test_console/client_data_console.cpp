#include "test_console/client_data_console.h"

#include <cstdio>
#include <cstring>

#include "core/client_data.h"
#include "core/heap.h"

namespace {

constexpr char kHelp[] =
    "invalidate\tclientName|all - Reformat client or  on next boot.\r\n"
    "asciidump\tclientName - Raw dump of client region as a stream of ascii\r\n"
    "hexdump\tclientName - Raw dump of client region as a stream of hex\r\n"
    "\rAvailable clients are...\r";

enum Sub : int32_t { kInvalidate = 0, kAsciiDump = 1, kHexDump = 2 };
const char* const kSubs[] = {"invalidate", "asciidump", "hexdump", nullptr};

ConsoleLongTextCursor g_cursor;

// Hands a heap text to the reply: the first part now, the rest as continuations.
void StreamText(ConsoleReply* reply, char* text) {
  g_cursor = {text, 0, static_cast<uint32_t>(strlen(text)), 1};
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_STRING);
  cctm_ContinueLongText(reply, &g_cursor);
}

void Help(ConsoleReply* reply) {
  uint32_t length = sizeof kHelp;
  ClientDataCursor c = sys_ClientDataFirst();
  for (bool more = c.name != nullptr; more; more = sys_ClientDataNext(&c) != 0) length += strlen(c.name) + 1;
  auto* text = static_cast<char*>(sys_Malloc(length));
  memcpy(text, kHelp, sizeof kHelp);
  c = sys_ClientDataFirst();
  for (bool more = c.name != nullptr; more; more = sys_ClientDataNext(&c) != 0) {
    strcat(text, c.name);
    strcat(text, "\r");
  }
  StreamText(reply, text);
}

void Answer(ConsoleReply* reply, const char* format, const char* name) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_STRING);
  cctm_TextFormat(&reply->value, format, name);
}

void Dump(ConsoleReply* reply, const char* name, bool hex) {
  uint32_t size = 0;
  uint32_t zeroed = 0;
  const auto* data = static_cast<const uint8_t*>(sys_ClientDataFind(name, &size, &zeroed));
  char head[96];
  const int n = snprintf(head, sizeof head, "Client '%.29s' was %s on boot.", name, zeroed ? "zeroed" : "preserved");
  const uint32_t head_len = n > 0 ? static_cast<uint32_t>(n) : 0;
  auto* text = static_cast<char*>(sys_Malloc(head_len + size * (hex ? 2 : 1) + 1));
  memcpy(text, head, head_len);
  char* out = text + head_len;
  static const char kDigits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < size; i++) {
    const uint8_t b = data[i];
    if (hex) {
      *out++ = kDigits[b >> 4];
      *out++ = kDigits[b & 0xF];
    } else {
      // A zero or control byte would end or garble the console text.
      *out++ = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    }
  }
  *out = '\0';
  StreamText(reply, text);
}

}  // namespace

void cctm_Cmd596(ConsoleCommand* command, ConsoleReply* reply) {
  const CmdValue* params = &command->params;
  const bool is_line = cctm_ValueKindIs(params, sidata_FLAVOUR_COMMAND_LINE) != 0;
  const int32_t sub = is_line ? cctm_TokenMatch(params, kSubs) : -1;
  if (sub < 0) {
    Help(reply);
    return;
  }
  const char* name = cctm_TokenGet(params, 1);
  if (name == nullptr) {
    Answer(reply, "%s", "Please specify a client");
    return;
  }
  if (sub == kInvalidate && strcmp(name, "all") == 0) {
    sys_ClientDataWipeAll();
    Answer(reply, "%s", "Marked all client data for wipe at next boot");
    return;
  }
  // Checked before finding or invalidating: an unknown name must not stop the radio.
  if (sys_ClientDataExists(name) == 0) {
    Answer(reply, "No such client '%.300s'", name);
    return;
  }
  if (sub == kInvalidate) {
    sys_ClientDataInvalidate(name);
    Answer(reply, "Client '%.290s' has been invalidated, will be zeroed on next boot.", name);
    return;
  }
  Dump(reply, name, sub == kHexDump);
}
