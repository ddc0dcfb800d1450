#include "calls/monitor_network_standins.h"

#include "core/fault_log.h"
#include "core/standin_calls.h"
#include "cp/network/selected_channel.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"

namespace {
CallMonitorNetworkFake g_fake;
constexpr uint32_t kChannelMonitor = 0x10527;
}  // namespace

CallMonitorNetworkFake* call_MonitorNetworkFake() { return &g_fake; }
void call_MonitorNetworkStandinsTestReset() { g_fake = {}; }

void call_ApplyNetworkSettings(uint16_t network) {
  PLACEHOLDER("call_ApplyNetworkSettings");
  sys_StandinRecord(g_fake, "call_ApplyNetworkSettings " + std::to_string(network));
}

bool call_MonitorCheck() {
  PLACEHOLDER("call_MonitorCheck");
  return db_IsInstanceOpen(1) && cfg_IsValidChannelIndex(cp_SelectedChannelGet(), nullptr);
}

bool call_IsMonitorActive() {
  PLACEHOLDER("call_IsMonitorActive");
  return g_fake.monitorActive;
}

bool call_ChannelMonitorAllowed() {
  PLACEHOLDER("call_ChannelMonitorAllowed");
  const uint16_t selected = cp_SelectedChannelGet();
  uint8_t v = 0;
  const uint16_t n = db_IsInstanceOpen(1) ? db_ReadArray(nullptr, kChannelMonitor, selected, 1, DB_ARRAY_BYTES, &v, 0) : 0;
  if (n != 1) {
    log_Error(CALL_LOG_MONITOR_FIELD_READ, HAL_HERE(), selected, n);
    return false;
  }
  return v != 0;
}

bool call_MsgServiceReady() {
  PLACEHOLDER("call_MsgServiceReady");
  return g_fake.msgServiceReady;
}

bool call_OwnCallRunning() {
  PLACEHOLDER("call_OwnCallRunning");
  return g_fake.ownCallRunning;
}
