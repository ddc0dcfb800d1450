// The extra unit addresses the trunking layer answers for besides the
// radio's own (20 entries, PERS task). Address 0xFFFFFFFF is never stored;
// an addition to a full table, or of an address already held, is ignored.
// What the trunking layer answers for these units is not built yet.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_PROXY_UNITS = 20;
constexpr uint32_t TRK_PROXY_UNIT_NONE = 0xFFFFFFFF;

void trk_ProxyUnitAdd(uint32_t address);
void trk_ProxyUnitRemove(uint32_t address);
void trk_ProxyUnitsClear();
// Whether the table holds the address (the trunking layer's question).
bool trk_ProxyUnitHeld(uint32_t address);
uint32_t trk_ProxyUnitCount();
