#include "keymgmt/kmm_frame_protect.h"

#include "platform/hal/hal.h"

uint8_t kmm_FrameProtectSetup(uint8_t) {
  PLACEHOLDER("kmm_FrameProtectSetup");
  return 0x00;
}
