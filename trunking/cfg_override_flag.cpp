#include "trunking/cfg_override_flag.h"

namespace {
volatile uint8_t g_flag;
}  // namespace

void cfg_SetOverrideFlag(uint8_t value) { g_flag = value != 0 ? 1 : 0; }
uint8_t cfg_GetOverrideFlag() { return g_flag; }
void cfg_OverrideFlagTestReset() { g_flag = 0; }
