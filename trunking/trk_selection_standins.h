// Trunking's services that the selected talkgroup and call target module
// calls and whose owners are not built yet: the registration and site
// events module's talkgroup hint and channel group identity and the
// dynamic regroup's channel query (the group call activity tracker's alias
// and member queries are trunking/group_activity.h). Stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// trk_SelectionFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/group_activity.h"  // trk_GetActivityAlias, trk_IsMemberOfGroupCall
#include "trunking/trk_channel_context.h"  // Sgid

// The talkgroup hint (network field 0x1E604).
void trk_SetTalkgroupHint(uint16_t hint);
// The channel's group identity (today the channel's home identity).
Sgid trk_GetChannelGroupSgid(uint16_t channel);
// The dynamic regroup: whether the regroup channel is the selected one.
bool trk_IsOnRegroupChannel();

struct TrkSelectionFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool on_regroup_channel;
};
TrkSelectionFake* trk_SelectionFake();
void trk_SelectionStandinsTestReset();
