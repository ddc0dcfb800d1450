#include "keymgmt/kmm_frame_protect.h"

#include "core/byte_stream.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_frame.h"
#include "platform/hal/hal.h"

namespace {
uint8_t g_macType;
uint32_t g_mode;  // 0 idle, 1 protect, 2 verify
}  // namespace

uint8_t kmm_FrameProtectSetup(uint8_t) {
  PLACEHOLDER("kmm_FrameProtectSetup");
  g_mode = 1;
  return g_macType;
}

bool kmm_FrameParseTrailer() {
  PLACEHOLDER("kmm_FrameParseTrailer");
  g_mode = 2;
  return true;
}

void kmm_FrameRun(KmmFrameCompletion completion) {
  PLACEHOLDER("kmm_FrameRun");
  const uint32_t mode = g_mode;
  g_mode = 0;
  uint8_t result = 1;
  if (mode == 1 && kmm_TxMacType() == 0) {
    ByteStream* out = kmm_OutputStream();
    const uint32_t n = out != nullptr ? sys_StreamAvailable(out) : 0;
    const uint8_t length[2] = {static_cast<uint8_t>((n - 3) >> 8), static_cast<uint8_t>(n - 3)};
    result = n >= 3 && sys_StreamPutAt(out, 1, length, 2) == 2 ? 0 : 1;
  } else if (mode == 2 && kmm_RxMacType() == 0) {
    result = 0;
  }
  if (completion != nullptr) completion(result);
}

void kmm_FrameReset() {
  PLACEHOLDER("kmm_FrameReset");
  g_mode = 0;
}

bool kmm_AcceptReceiveKey(uint8_t, uint32_t) {
  PLACEHOLDER("kmm_AcceptReceiveKey");
  return true;
}

bool kmm_SelectSendKey(uint8_t, uint32_t* key) {
  PLACEHOLDER("kmm_SelectSendKey");
  if (key != nullptr) *key = 0;
  return true;
}

void kmm_FrameProtectTestSetMacType(uint8_t mac_type) { g_macType = mac_type; }
