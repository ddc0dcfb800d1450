#include "trunking/trk_network_settings_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkNetworkSettingsFake g_fake;
}  // namespace

TrkNetworkSettingsFake* trk_NetworkSettingsFake() { return &g_fake; }
void trk_NetworkSettingsStandinsTestReset() { g_fake = {}; }

void trk_ApplyNetworkSettings(uint16_t network) {
  PLACEHOLDER("trk_ApplyNetworkSettings");
  sys_StandinRecord(g_fake, "trk_ApplyNetworkSettings " + std::to_string(network));
}
