#include "trunking/trk_selection_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/trk_config.h"

namespace {
TrkSelectionFake g;
}  // namespace

TrkSelectionFake* trk_SelectionFake() { return &g; }
void trk_SelectionStandinsTestReset() { g = {}; }

bool trk_GetActivityAlias(uint16_t, uint16_t, uint32_t* outKind, uint32_t* outValue) {
  PLACEHOLDER("trk_GetActivityAlias");
  if (!g.alias_found) return false;
  *outKind = g.alias_kind;
  *outValue = g.alias_value;
  return true;
}

bool trk_IsMemberOfGroupCall(uint32_t) {
  PLACEHOLDER("trk_IsMemberOfGroupCall");
  return g.group_call_member;
}
