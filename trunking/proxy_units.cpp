#include "trunking/proxy_units.h"

namespace {
uint32_t g_units[TRK_PROXY_UNITS] = {};
uint32_t g_count;
}  // namespace

bool trk_ProxyUnitHeld(uint32_t address) {
  for (uint32_t i = 0; i < g_count; ++i)
    if (g_units[i] == address) return true;
  return false;
}

void trk_ProxyUnitAdd(uint32_t address) {
  if (address == TRK_PROXY_UNIT_NONE || g_count >= TRK_PROXY_UNITS || trk_ProxyUnitHeld(address)) return;
  g_units[g_count++] = address;
}

void trk_ProxyUnitRemove(uint32_t address) {
  for (uint32_t i = 0; i < g_count; ++i) {
    if (g_units[i] != address) continue;
    g_units[i] = g_units[--g_count];
    return;
  }
}

void trk_ProxyUnitsClear() { g_count = 0; }
uint32_t trk_ProxyUnitCount() { return g_count; }
