// Stun/kill and device list console commands; see line_inhibit_commands.h.
#include "test_console/line_inhibit_commands.h"

#include <cstdio>

#include "core/upcalls.h"
#include "drivers/radio_inhibit.h"
#include "radio_hw/iotxrx_ops.h"
#include "test_console/command_tables.h"
#include "trunking/selection_control.h"

namespace {

constexpr uint32_t kStatusBad = 3;
// The one number whose selection carries the control's completion call-back.
constexpr int32_t kSelectWithFollowUp = 78;

enum : int32_t { kStun, kKill, kRevive, kErase, kNoStun, kTxStun, kFullStun };

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_LINE_ENTRY);
}

// The attached-device list reports no device on this radio: the list holds
// the radio itself.
constexpr uint32_t kAttachedDevices = 0;

struct ControlLine {
  uint32_t id;
  void (*set)(bool on);  // null: the board has no such operation
  uint32_t (*read)();
};
constexpr ControlLine kLines[] = {
    {1, nullptr, nullptr},  {21, nullptr, nullptr},
    {41, iotxrx_SetRxEnableLine, iotxrx_GetRxEnableLine},
    {42, iotxrx_SetTxEnableLine, iotxrx_GetTxEnableLine},
    {43, iotxrx_SetTxInhibitLine, iotxrx_GetTxInhibitLine},
    {61, nullptr, nullptr}, {62, nullptr, nullptr}, {63, nullptr, nullptr}, {81, nullptr, nullptr},
    {82, nullptr, nullptr},
};
constexpr const char* kHelp374[] = {
    "374 [control_line] [state]",
    "Control Subsystem Power States",
    " ",
    "control_line (Schematic Name): ",
    "01   DIG_3V0_AN_EN",
    "21   DIG_SYN_EN / DIG_FCL_INH",
    "41   DIG_RX_EN",
    "42   DIG_TX_EN",
    "43   DIG_TX_INH",
    "61   DIG_DSP_RST",
    "62   DIG_CDC_RX_ADC_PWR_DWN",
    "63   DIG_CDC_VCE_PDN",
    "81   DIG_MMI_RESET",
    "82   BT_WIFI_CLK_EN",
    " ",
    "state:",
    "1    Subsystem on.",
    "0    Subsystem off.",
};
static_assert(sizeof kHelp374 / sizeof kHelp374[0] == 18);

}  // namespace

void cctm_Cmd374(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 374)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    reply->final = 0;
    return cctm_PrintLines(cctm_IdOfNumber(374), kHelp374, sizeof kHelp374 / sizeof kHelp374[0]);
  }
  if (n < 0 || n > 2) {
    reply->status = kStatusBad;
    return;
  }
  const ControlLine* line = nullptr;
  for (const ControlLine& l : kLines)
    if (static_cast<int32_t>(l.id) == cctm_IntListGet(&c->params, 0)) line = &l;
  if (line == nullptr || (n == 1 && line->read == nullptr) || (n == 2 && line->set == nullptr)) {
    reply->status = kStatusBad;
    return;
  }
  if (n == 2) return line->set(cctm_IntListGet(&c->params, 1) != 0);
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&reply->value, static_cast<int32_t>(line->read()));
}

void cctm_Cmd513(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 513)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  const int32_t number = cctm_IntListGet(&c->params, 0);
  if (number <= 0) return;  // 0 selects nothing
  // The reply does not wait for the selection; a refusal is the control's
  // to log.
  (void)trk_SelectionControlRequest(static_cast<uint32_t>(number),
                                    number == kSelectWithFollowUp ? trk_SelectionControlDone : nullptr);
}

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
