#include "trunking/trk_list_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkListFake g;
}  // namespace

TrkListFake* trk_ListFake() { return &g; }
void trk_ListStandinsTestReset() { g = {}; }

bool cfg_IsChannelMember(uint16_t, uint16_t) {
  PLACEHOLDER("cfg_IsChannelMember");
  return g.member;
}

void trk_SelectSystemPost(const uint16_t* record) {
  PLACEHOLDER("trk_SelectSystemPost");
  sys_StandinRecord(g, "trk_SelectSystemPost " + std::to_string(*record));
}
