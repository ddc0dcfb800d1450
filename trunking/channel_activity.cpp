#include "trunking/channel_activity.h"

namespace {
TrkChannelActivityView g{0xFFFF, 0, 0, 0, 0};
}  // namespace

void trk_ChannelActivityReset(uint16_t channel) {
  g.channel = channel;
  g.activity = g.none = g.notified = 0;
}

void trk_ChannelActivityNotify() {
  if (g.notified != 0) return;
  g.notified = 1;
  g.notices++;
}

uint32_t trk_ChannelActivityVerdict() {
  if (g.activity != 0) return TRK_ACTIVITY_SEEN;
  if (g.none != 0) return TRK_ACTIVITY_NONE;
  return TRK_ACTIVITY_UNDECIDED;
}

TrkChannelActivityView trk_ChannelActivityTestView() { return g; }

void trk_ChannelActivityTestSetFlags(uint8_t activity, uint8_t none) {
  g.activity = activity;
  g.none = none;
}

void trk_ChannelActivityPowerUp() { g = {0xFFFF, 0, 0, 0, 0}; }
void trk_ChannelActivityTestPowerUp() { trk_ChannelActivityPowerUp(); }
