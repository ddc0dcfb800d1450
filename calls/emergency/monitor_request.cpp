#include "calls/emergency/monitor_request.h"

#include "calls/call_pending.h"
#include "calls/channel_selection.h"
#include "calls/call_requests.h"
#include "core/fault_log.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/monitor_switch.h"
#include "cp/network/selected_channel.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kCodeOn = 0;
constexpr uint32_t kCodeOff = 1;
constexpr uint32_t kCodeRefused = 6;
constexpr uint32_t kCodeOffRefused = 7;
constexpr uint32_t kReasonBlocks = 1;
constexpr uint32_t kReasonKeeps = 2;
constexpr uint32_t kFieldChannelMonitor = 0x10527;  // byte array, one per channel

struct Monitor {
  uint8_t armed;
  uint32_t kind;
  uint8_t blocked;
  uint16_t channel;
  uint32_t state;
};
Monitor g = {0, 0, 0, CALL_MONITOR_NO_CHANNEL, CALL_MONITOR_OFF};

void Report(uint32_t code, uint8_t qualifier) { pers_SendStatusEvent(CALL_MONITOR_CATEGORY, code, qualifier, 1); }

void Answer(uint32_t result) {
  if (result != 0 || g.state == CALL_MONITOR_OFF || g.state == CALL_MONITOR_ON) {
    log_Error(CALL_LOG_MONITOR_ANSWER, HAL_HERE(), g.state, result);
    return;
  }
  g.state = g.state == CALL_MONITOR_SWITCHING_ON ? CALL_MONITOR_ON : CALL_MONITOR_OFF;
}

void Post(uint32_t value) {
  const CpMonitorSwitch block = {value, Answer};
  cp_MonitorSwitchPost(&block);
}

void Switch(uint32_t value, uint32_t next) {
  if (g.state != CALL_MONITOR_OFF && g.state != CALL_MONITOR_ON) {
    log_Error(CALL_LOG_MONITOR_SWITCH_BUSY, HAL_HERE(), g.state, value);
    return;
  }
  g.state = next;
  Post(value);
}

// The manager's own check: its head call is active on a channel.
bool MonitorCheck() { return call_IsHeadActiveOnChannel(); }

// The radio already monitors the selected channel.
bool MonitorActive() { return call_MonitorIsOn(cp_SelectedChannelGet()); }

}  // namespace

bool call_ChannelMonitorAllowed() {
  const uint16_t selected = cp_SelectedChannelGet();
  uint8_t v = 0;
  const uint16_t n =
      db_IsInstanceOpen(1) ? db_ReadArray(nullptr, kFieldChannelMonitor, selected, 1, DB_ARRAY_BYTES, &v, 0) : 0;
  if (n != 1) {
    log_Error(CALL_LOG_MONITOR_FIELD_READ, HAL_HERE(), selected, n);
    return false;
  }
  return v != 0;
}

bool call_MonitorAllowed() {
  if (g.blocked != 0 || call_IsSelectionHeld() || pers_IsTrunkedScope()) return false;
  if (!call_ChannelMonitorAllowed()) return false;
  return MonitorCheck();
}

void call_MonitorSwitchOn() { Switch(CP_MONITOR_SWITCH_ON, CALL_MONITOR_SWITCHING_ON); }
void call_MonitorSwitchOff() { Switch(CP_MONITOR_SWITCH_OFF, CALL_MONITOR_SWITCHING_OFF); }

void call_MonitorOn(uint32_t kind, uint32_t channel) {
  if (g.armed != 0) return;
  g.kind = kind;
  g.channel = static_cast<uint16_t>(channel);
  if (kind == 1) g.armed = 1;
  if (!MonitorCheck() || call_IsSelectionHeld() || pers_IsTrunkedScope() || g.blocked != 0 ||
      !call_ChannelMonitorAllowed()) {
    Report(kCodeRefused, 1);
    return;
  }
  if (call_IsCallPending()) {
    Report(kCodeRefused, 1);
    if (kind == 1) g.armed = 0;
    return;
  }
  Report(kCodeOn, 1);
  g.armed = 1;
  if (!MonitorActive()) call_MonitorSwitchOn();
}

void call_MonitorOff(uint32_t channel) {
  if (channel == CALL_MONITOR_NO_CHANNEL) log_Error(CALL_LOG_MONITOR_NO_CHANNEL, HAL_HERE(), g.kind, 0);
  if (g.armed == 0 || (channel != g.channel && g.kind != 1)) return;
  if (call_IsCallPending()) {
    Report(kCodeOffRefused, 1);
    return;
  }
  if (call_MonitorAllowed()) {
    Report(kCodeOff, 1);
    call_MonitorSwitchOff();
  }
  g.armed = 0;
  g.channel = CALL_MONITOR_NO_CHANNEL;
}

void call_MonitorRefresh() {
  if (!call_MonitorAllowed()) {
    g.state = CALL_MONITOR_OFF;
    return;
  }
  if (g.armed != 0) {
    call_MonitorSwitchOn();
  } else {
    call_MonitorSwitchOff();
  }
  if (g.kind == 1) Report(g.armed != 0 ? kCodeOn : kCodeOff, 0);
}

void call_MonitorChannelChanged(uint32_t reason) {
  g.blocked = reason == kReasonBlocks ? 1 : 0;
  uint32_t code = kCodeOff;
  if (g.armed != 0) {
    g.state = CALL_MONITOR_OFF;
    if (g.kind == 0) {
      g.armed = 0;
    } else if (g.kind == 1 && reason != kReasonBlocks && reason != kReasonKeeps && call_ChannelMonitorAllowed() &&
               !pers_IsTrunkedScope()) {
      call_MonitorSwitchOn();
      code = g.blocked != 0 ? kCodeOff : kCodeOn;
    }
  }
  Report(code, 0);
}

void call_MonitorResend() {
  if (g.state == CALL_MONITOR_SWITCHING_ON) Post(CP_MONITOR_SWITCH_ON);
  if (g.state == CALL_MONITOR_SWITCHING_OFF) Post(CP_MONITOR_SWITCH_OFF);
}

bool call_MonitorIsOn(uint16_t channel) {
  return channel != CALL_MONITOR_NO_CHANNEL && g.channel != CALL_MONITOR_NO_CHANNEL && g.channel == channel &&
         g.state == CALL_MONITOR_ON;
}

void call_MonitorReset() {
  g.armed = 0;
  g.blocked = 0;
  g.channel = CALL_MONITOR_NO_CHANNEL;
}

MonitorRequestView call_MonitorView() { return {g.armed, g.kind, g.blocked, g.channel, g.state}; }

void call_MonitorTestReset() { g = {0, 0, 0, CALL_MONITOR_NO_CHANNEL, CALL_MONITOR_OFF}; }

void call_MonitorTestSet(uint16_t channel, uint32_t state) {
  g.channel = channel;
  g.state = state;
}
