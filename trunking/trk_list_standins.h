// Two trunking lines the list providers call whose owners are not built
// yet: the channel membership of a composite list's type-14 entries (the
// typed configuration lookups) and the system choice of a kind-44 list (the
// site and system tables on the CP task). Stand-ins with their final names
// (marked PLACEHOLDER) answering from trk_ListFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the entry value belongs to the channel.
bool cfg_IsChannelMember(uint16_t channel, uint16_t value);
// Posts the chosen system record to the CP task, which switches system when
// it differs from the current one.
void trk_SelectSystemPost(const uint16_t* record);

struct TrkListFake {
  std::vector<std::string> calls;  // "trk_SelectSystemPost record"
  std::vector<std::string>* log;
  bool member = true;  // cfg_IsChannelMember's answer
};
TrkListFake* trk_ListFake();
void trk_ListStandinsTestReset();
