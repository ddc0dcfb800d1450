// The record of trunking calls that the selected talkgroup's tests collect
// (the crypto tap writes into it). The services the selected talkgroup and
// call target module calls are all built (the group call activity
// tracker's queries are trunking/group_activity.h).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/group_activity.h"  // trk_GetActivityAlias, trk_IsMemberOfGroupCall
#include "trunking/trk_channel_context.h"  // Sgid

struct TrkSelectionFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
TrkSelectionFake* trk_SelectionFake();
void trk_SelectionStandinsTestReset();
