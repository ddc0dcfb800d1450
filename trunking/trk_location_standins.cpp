#include "trunking/trk_location_standins.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
TrkLocationFake g;
}  // namespace

TrkLocationFake* trk_LocationFake() { return &g; }
void trk_LocationFakeReset() { g = {}; }

uint16_t trk_GetCurrentTalkgroupListId() {
  PLACEHOLDER("trk_GetCurrentTalkgroupListId");
  return g.listId;
}

bool trk_GetUnitAlias(uint16_t, char* text, uint32_t* length) {
  PLACEHOLDER("trk_GetUnitAlias");
  *length = 0;
  if (!g.hasAlias) return false;
  // The table's texts are at most 17 characters (five digits and 12).
  const size_t n = g.alias.size() < 17 ? g.alias.size() : 17;
  std::memcpy(text, g.alias.data(), n);
  *length = static_cast<uint32_t>(n);
  return true;
}

