#include "trunking/trk_link_standins.h"

#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"

namespace {
TrkLinkFake g_fake;
}  // namespace

TrkLinkFake* trk_LinkFake() { return &g_fake; }
void trk_LinkFakeReset() { g_fake = TrkLinkFake{}; }

bool trk_AltParameterTest() {
  PLACEHOLDER("trk_AltParameterTest");
  return g_fake.alt_parameter;
}

uint8_t trk_DataChannelFlagGet() {
  PLACEHOLDER("trk_DataChannelFlagGet");
  return g_fake.data_channel_flag;
}

uint8_t trk_ConfigFlagGet() {
  PLACEHOLDER("trk_ConfigFlagGet");
  return g_fake.config_flag;
}

void trk_LinkTimerStop() {
  PLACEHOLDER("trk_LinkTimerStop");
  g_fake.timer_stops++;
}

void trk_LinkReadyCheckPost() {
  PLACEHOLDER("trk_LinkReadyCheckPost");
  g_fake.ready_checks++;
}
