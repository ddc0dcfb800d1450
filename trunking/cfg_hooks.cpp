#include "trunking/cfg_hooks.h"

#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"

bool cfg_GetGlobalFlag1220C() { return cfg_Read(0x1220C, 0, 1) != 0; }
bool cfg_GetGlobalFlag10907() { return cfg_Read(0x10907, 0, 1) != 0; }
bool cfg_IsGlobal12215One() { return cfg_Read(0x12215, 0, 8) == 1; }

uint8_t cfg_ReadNvItem78() {
  if (!cfg_GetGlobalFlag1220C()) return 0;
  uint8_t v = 0;
  if (!nv_Read(CFG_NV_ITEM_78, &v, sizeof v)) return 0;
  return v;
}

void cfg_WriteNvItem78(uint8_t value) {
  if (!cfg_GetGlobalFlag1220C() || !nv_BeginUpdate()) return;
  nv_Write(CFG_NV_ITEM_78, &value, sizeof value);
  nv_EndUpdate(nullptr);
}

uint8_t cfg_AlertEnableSaved() { return cfg_ReadNvItem78(); }
void cfg_AlertEnableSave(uint8_t value) { cfg_WriteNvItem78(value); }

uint32_t cfg_PassThroughA(uint32_t x) { return x; }
uint32_t cfg_PassThroughB(uint32_t x) { return x; }
uint32_t cfg_PassThroughC(uint32_t x) { return x; }
uint32_t cfg_PassThroughD(uint32_t x) { return x; }
uint32_t cfg_ZeroHookA() { return 0; }
uint32_t cfg_ZeroHookB() { return 0; }
uint32_t cfg_ZeroHookC() { return 0; }
uint32_t cfg_ZeroHookD() { return 0; }
uint32_t cfg_ZeroHookE() { return 0; }
uint32_t cfg_OneHook() { return 1; }

uint32_t cfg_ChannelPrefixHook(uint16_t channel) {
  if (cfg_IsValidChannelIndex(channel, nullptr)) (void)cfg_GetChannelNetworkRaw(channel);
  return 0;
}

uint32_t cfg_ClearTwoOutputs(uint32_t, uint8_t* out8, uint16_t* out16) {
  if (out8 != nullptr) *out8 = 0;
  if (out16 != nullptr) *out16 = 0;
  return 0;
}

uint32_t cfg_ClearOutputPassThrough(uint32_t x, uint32_t* out) {
  if (out != nullptr) *out = 0;
  return x;
}
