#include "keymgmt/kmm_frame_protect.h"

#include "platform/hal/hal.h"

namespace {
uint8_t g_macType;
}  // namespace

uint8_t kmm_FrameProtectSetup(uint8_t) {
  PLACEHOLDER("kmm_FrameProtectSetup");
  return g_macType;
}

void kmm_FrameProtectTestSetMacType(uint8_t mac_type) { g_macType = mac_type; }
