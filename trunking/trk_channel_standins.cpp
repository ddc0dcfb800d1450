#include "trunking/trk_channel_standins.h"

#include "platform/hal/hal.h"

namespace {
TrkChannelStandinsFake g;
}  // namespace

TrkChannelStandinsFake* trk_ChannelStandinsFake() { return &g; }

void trk_ChannelActivityNotify() {
  PLACEHOLDER("trk_ChannelActivityNotify");
  ++g.notices;
}

uint32_t trk_ChannelActivityVerdict() {
  PLACEHOLDER("trk_ChannelActivityVerdict");
  return g.verdict;
}

void trk_ChannelStandinsTestReset() { g = {}; }
