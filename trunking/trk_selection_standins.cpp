#include "trunking/trk_selection_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/trk_config.h"

namespace {
TrkSelectionFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

TrkSelectionFake* trk_SelectionFake() { return &g; }
void trk_SelectionStandinsTestReset() { g = {}; }

void trk_SetTalkgroupHint(uint16_t hint) {
  PLACEHOLDER("trk_SetTalkgroupHint");
  Record("trk_SetTalkgroupHint " + Num(hint));
}

Sgid trk_GetChannelGroupSgid(uint16_t channel) {
  PLACEHOLDER("trk_GetChannelGroupSgid");
  const TrkHomeIdentity id = trk_GetChannelHomeIdentity(channel);
  return {id.talkgroup, id.system_id, id.wacn};
}

bool trk_IsOnRegroupChannel() {
  PLACEHOLDER("trk_IsOnRegroupChannel");
  return g.on_regroup_channel;
}
