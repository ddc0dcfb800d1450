#include "mmi/engine/mode_mask.h"

namespace {

uint32_t g_mask;

}  // namespace

uint32_t mmi_ModeMaskSet(uint32_t bits) { return g_mask |= bits; }
uint32_t mmi_ModeMaskClear(uint32_t bits) { return g_mask &= ~bits; }
uint32_t mmi_EngineModeMask() { return g_mask; }
bool mmi_EngineRestricted() { return g_mask != 0; }
void mmi_ModeMaskInit() { g_mask = 0; }
