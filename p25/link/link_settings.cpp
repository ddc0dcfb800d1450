#include "p25/link/link_settings.h"

#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"

namespace {
uint16_t g_low_speed_data = 0;
}

uint16_t p25_TxTalkgroupGet() { return cp_SharedStateGet()->TxTalkgroup; }

void p25_TxSetLowSpeedData(uint16_t word) {
  PLACEHOLDER("p25_TxSetLowSpeedData");
  g_low_speed_data = word;
}

uint16_t p25_TxGetLowSpeedData() {
  PLACEHOLDER("p25_TxGetLowSpeedData");
  return g_low_speed_data;
}

void p25_LinkSettingsTestReset() { g_low_speed_data = 0; }
