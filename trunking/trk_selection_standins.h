// Trunking's services that the selected talkgroup and call target module
// calls and whose owners are not built yet: the group call activity
// tracker's alias and member queries. Stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// trk_SelectionFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_channel_context.h"  // Sgid

// The group call activity tracker: the activity alias of a talkgroup record
// (false when none) and whether the group address is a member of a group
// call (kind 2 or 3).
bool trk_GetActivityAlias(uint16_t groupRecord, uint16_t network, uint32_t* outKind, uint32_t* outValue);
bool trk_IsMemberOfGroupCall(uint32_t address);

struct TrkSelectionFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool alias_found;  // trk_GetActivityAlias answers alias_kind, alias_value
  uint32_t alias_kind;
  uint32_t alias_value;
  bool group_call_member;
};
TrkSelectionFake* trk_SelectionFake();
void trk_SelectionStandinsTestReset();
