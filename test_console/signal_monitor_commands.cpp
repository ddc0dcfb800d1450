// Signal monitor and channel mode commands; see signal_monitor_commands.h.
#include "test_console/signal_monitor_commands.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"
#include "test_console/command_tables.h"
#include "test_console/tx_test_commands.h"
#include "trunking/trk_config.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;
constexpr uint32_t kHwRequestBit = 3;
constexpr uint32_t kHwInhibitBit = 4;
constexpr uint32_t kLevelAlternate = 3;
constexpr uint32_t kRfKindLevel = 1;
constexpr int32_t kRateMin = 8;
constexpr int32_t kRateMax = 20;
constexpr uint8_t kMonitorInstance = 1;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_MONITOR_ENTRY);
}
int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

void AnswerInt(ConsoleReply* reply, int32_t v) {
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&reply->value, v);
}

// Stores a setting with the monitor configured again for the current modem
// configuration; a monitor that ran is started again.
// Without codeplug instance 1 (a radio not yet programmed) the monitor's
// settings cannot be sent: refused (status 4), nothing stored.
template <typename Store>
void Reconfigure(ConsoleReply* reply, Store store) {
  if (!db_IsInstanceOpen(kMonitorInstance)) {
    reply->status = kStatusRefused;
    return;
  }
  const bool running = cp_SignalMonitorIsRunning();
  store();
  cp_SignalMonitorRestart(cp_GetModemConfigIndex());
  if (running) cp_SignalMonitorStart();
}

// No integer: answers now. One integer in lo..hi: stored through the
// reconfiguration. Anything else: status 3.
template <typename Store>
void ReadOrReconfigure(const ConsoleCommand* c, ConsoleReply* reply, uint32_t now, int32_t lo, int32_t hi,
                       Store store) {
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) return AnswerInt(reply, static_cast<int32_t>(now));
  if (n != 1 || cctm_IntListInRange(&c->params, 0, lo, hi) == 0) {
    reply->status = kStatusBad;
    return;
  }
  const uint32_t v = static_cast<uint32_t>(Arg(c, 0));
  Reconfigure(reply, [&] { store(v); });
}

void HwFlagReset() {
  cp_HwFlagsUpdate(kHwRequestBit, 0);
  cp_HwFlagsUpdateInhibit(kHwInhibitBit, 0);
  cp_HwFlagsEvaluate();
  sys_SendEvent(TASK_PERS, CCTM_EVT_HW_FLAGS_A, 0);
  sys_SendEvent(TASK_PERS, CCTM_EVT_HW_FLAGS_B, 0);
}

void StoreRate(uint32_t m) {
  const uint32_t index = cp_GetModemConfigIndex();
  if (iotxrx_RfConfigInRange(kRfKindLevel, index, m)) {
    iotxrx_PresetLevelPair(index, m);
  } else {
    // The RF levels cover three modem configurations; a fourth would stop
    // the radio in the level computation.
    log_Error(CCTM_LOG_MONITOR_LEVEL_PAIR, HAL_HERE(), index, m);
  }
  cp_SignalMonitorLevelSet(kLevelAlternate);
  cp_SignalMonitorAltValueSet(m);
}

}  // namespace

void cctm_SignalMonitorModeSelect(uint32_t mode) {
  iotxrx_SetRfSetting(0);
  cp_SignalMonitorModeSetPost(mode);
}

void cctm_Cmd84(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 84)) cctm_SignalMonitorModeSelect(2);
}
void cctm_Cmd85(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 85)) cctm_SignalMonitorModeSelect(1);
}
void cctm_Cmd86(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 86)) cctm_SignalMonitorModeSelect(0);
}

// The parser also takes 4, 5 and longer forms; only one integer 1..3 selects.
void cctm_Cmd303(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 303)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 1, 3) == 0) {
    reply->status = kStatusBad;
    return;
  }
  cctm_SignalMonitorModeSelect(static_cast<uint32_t>(Arg(c, 0) - 1));
}

void cctm_Cmd87(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 87)) return;
  ReadOrReconfigure(c, reply, cp_SignalMonitorModeGet(), 0, 3, cp_SignalMonitorModeSet);
}

void cctm_Cmd88(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 88)) return;
  ReadOrReconfigure(c, reply, cp_SignalMonitorLevelGet(), 0, 2, cp_SignalMonitorLevelSet);
}

void cctm_Cmd118(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 118)) return;
  ReadOrReconfigure(c, reply, iotxrx_GetLevel(), kRateMin, kRateMax, StoreRate);
}

void cctm_Cmd119(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 119)) return;
  if (cctm_IntParamCount(c) != 2) {
    reply->status = kStatusBad;
    return;
  }
  const auto threshold = static_cast<int16_t>(Arg(c, 0));
  const auto hysteresis = static_cast<int16_t>(Arg(c, 1));
  Reconfigure(reply, [&] { iotxrx_SetCustomThreshold(threshold, hysteresis); });
}

void cctm_Cmd25(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 25)) AnswerInt(reply, cp_SignalMonitorIsPresent() ? 1 : 0);
}

void cctm_Cmd24(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 24)) return;
  HwFlagReset();
  path_MonitorOn();
}

void cctm_Cmd26(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 26)) return;
  HwFlagReset();
  path_MonitorOff();
}

void cctm_Cmd32(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 32)) return;
  pers_SetPendingConsoleCmd(cctm_IdOfNumber(32));
  cctm_SessionCommandSend(CCTM_TX_SESSION_ABORT);
  reply->final = 0;
}

void cctm_Cmd700(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 700)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    const uint32_t kind = cp_SharedStateGet()->ChannelKind;
    return AnswerInt(reply, kind == 2 ? 1 : kind == 3 ? 3 : 0);
  }
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, 3) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (cp_IsChannelModeBusy()) {
    reply->status = kStatusRefused;
    return;
  }
  const int32_t v = Arg(c, 0);
  if (v == 3) {
    reply->status = kStatusBad;
    return;
  }
  trk_SetForcedModeRequest(static_cast<uint32_t>(v));
}
