#include "packet_data/data_port/attach_handshakes.h"

#include <cstdio>
#include <cstring>

#include "core/heap.h"
#include "drivers/dev_object.h"

namespace {

constexpr char kOk[] = "OK\r";
constexpr char kClientServer[] = "CLIENTSERVER";
constexpr char kClient[] = "CLIENT";

uint16_t Reply(IoDevice* device, const char* text, uint16_t length) { return io_DevWrite(device, text, length); }

// A terminated line that begins "AT": a 'D' anywhere after the "AT" writes
// the connect reply (a whole one ends the examination); else "OK\r".
void ExamineLine(PdModemEmu* emu) {
  if (emu->line[0] != 'A' || emu->line[1] != 'T') return;
  for (const char* c = emu->line + 2; *c != '\0'; ++c) {
    if (*c != 'D') continue;
    char reply[20];
    const int n = emu->rate == 0 ? std::snprintf(reply, sizeof(reply), "CONNECT\r")
                                 : std::snprintf(reply, sizeof(reply), "CONNECT %hu\r", emu->rate);
    const auto length = static_cast<uint16_t>(n);
    if (Reply(emu->device, reply, length) == length) {
      emu->connected = 1;
      return;
    }
  }
  Reply(emu->device, kOk, sizeof(kOk) - 1);
}

}  // namespace

PdModemEmu* pd_ModemEmuCreate(IoDevice* device, uint16_t rate) {
  auto* emu = static_cast<PdModemEmu*>(sys_AllocObject(sizeof(PdModemEmu)));
  if (emu == nullptr) return nullptr;
  std::memset(emu, 0, sizeof(*emu));
  emu->writePos = PD_MODEM_LINE_SIZE;
  emu->device = device;
  emu->rate = rate;
  return emu;
}

void pd_ModemEmuFree(PdModemEmu** emu) {
  if (emu == nullptr || *emu == nullptr) return;
  sys_FreeObject(*emu);
  *emu = nullptr;
}

void pd_ModemEmuInput(PdModemEmu* emu, const uint8_t* bytes, uint32_t length) {
  if (emu == nullptr || emu->connected) return;
  for (uint32_t i = 0; i < length; ++i) {
    const auto c = static_cast<char>(bytes[i]);
    if (c == 'A') emu->writePos = 0;
    if (emu->writePos >= PD_MODEM_LINE_SIZE) continue;
    emu->line[emu->writePos] = c;
    if (c == '\r' || c == '\n') {
      emu->line[emu->writePos] = '\0';
      if (!emu->connected) ExamineLine(emu);
    }
    ++emu->writePos;
  }
}

PdClientDetect* pd_ClientDetectCreate(IoDevice* device) {
  auto* detect = static_cast<PdClientDetect*>(sys_AllocObject(sizeof(PdClientDetect)));
  if (detect == nullptr) return nullptr;
  std::memset(detect, 0, sizeof(*detect));
  detect->writePos = PD_CLIENT_WORD_SIZE;
  detect->device = device;
  return detect;
}

void pd_ClientDetectFree(PdClientDetect** detect) {
  if (detect == nullptr || *detect == nullptr) return;
  sys_FreeObject(*detect);
  *detect = nullptr;
}

void pd_ClientDetectInput(PdClientDetect* detect, const uint8_t* bytes, uint32_t length) {
  if (detect == nullptr) return;
  for (uint32_t i = 0; i < length; ++i) {
    const auto c = static_cast<char>(bytes[i]);
    if (c == 'C') detect->writePos = 0;
    if (detect->writePos >= PD_CLIENT_WORD_SIZE) continue;
    detect->word[detect->writePos++] = c;
    if (detect->writePos == PD_CLIENT_WORD_SIZE && std::memcmp(detect->word, kClient, PD_CLIENT_WORD_SIZE) == 0) {
      Reply(detect->device, kClientServer, sizeof(kClientServer) - 1);
    }
  }
}
