// Stun/kill and device list console commands; see line_inhibit_commands.h.
#include "test_console/line_inhibit_commands.h"

#include <cstdio>

#include "core/upcalls.h"
#include "drivers/radio_inhibit.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;

enum : int32_t { kStun, kKill, kRevive, kErase, kNoStun, kTxStun, kFullStun };

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_LINE_ENTRY);
}

// The attached-device list reports no device on this radio: the list holds
// the radio itself.
constexpr uint32_t kAttachedDevices = 0;

}  // namespace

void cctm_Cmd519(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 519)) return;
  char text[128];
  std::snprintf(text, sizeof text, "Stun/Kill Status\nSupported: %c\nStunned:   %c\nCycles:    %u\n",
                io_KillStoreValid() ? 'y' : 'n', io_ReadFlashKillFlag() ? 'y' : 'n',
                static_cast<unsigned>(io_KillStoreCycles()));
  cctm_PrintText(cctm_IdOfNumber(519), text);
}

void cctm_Cmd520(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 520)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  bool ok = true;
  switch (cctm_IntListGet(&c->params, 0)) {
    case kStun: ok = io_WriteFlashKillFlag(true); break;
    case kKill: ok = io_KillStoreValid() && io_KillStoreMark(); break;
    case kRevive: ok = io_WriteFlashKillFlag(false); break;
    case kErase: ok = io_KillStoreErase(); break;
    case kNoStun: (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); break;
    case kTxStun: (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0); break;
    case kFullStun: (void)io_SetInhibitState(IO_INHIBIT_KILLED, 0); break;
    default: reply->status = kStatusBad; return;
  }
  cctm_PrintText(cctm_IdOfNumber(520), ok ? "Operation succeeded" : "Operation failed");
}

void cctm_Cmd600(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 600)) return;
  uint32_t variants[CCTM_DEVICES_MAX];
  const char* kinds[CCTM_DEVICES_MAX];
  uint32_t n = kAttachedDevices;
  variants[n] = io_GetPlatformVariant();
  kinds[n] = "Torso";
  n++;
  char text[512];
  int at = std::snprintf(text, sizeof text, "Device Mac Type  Present");
  for (uint32_t i = 0; i < n && at > 0 && static_cast<size_t>(at) < sizeof text; i++) {
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "\r%6u %3u %5s Y", static_cast<unsigned>(i),
                        static_cast<unsigned>(variants[i]), kinds[i]);
  }
  cctm_PrintText(cctm_IdOfNumber(600), text);
}
