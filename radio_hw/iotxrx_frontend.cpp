#include "radio_hw/iotxrx_frontend.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
IotxrxFrontEndFake g_fake;
}  // namespace

IotxrxFrontEndFake* iotxrx_FrontEndFake() { return &g_fake; }

void iotxrx_SelectFrontEndProfile(uint32_t profile) {
  PLACEHOLDER("iotxrx_SelectFrontEndProfile");
  sys_StandinKeep(g_fake.profiles, profile);
}

void iotxrx_PostChannelChange(RfClient*, uint32_t change) {
  PLACEHOLDER("iotxrx_PostChannelChange");
  sys_StandinKeep(g_fake.channel_changes, change);
}
