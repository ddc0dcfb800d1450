// Trunking's channel activity record (CP task): the channel the network
// context last selected and two flags, activity seen and none seen. Call
// processing's activity monitor notifies it once per record and asks its
// verdict; nothing in trunking sets the flags yet, so the verdict stays
// undecided.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

enum : uint32_t {
  TRK_ACTIVITY_UNDECIDED = 0,
  TRK_ACTIVITY_SEEN = 1,
  TRK_ACTIVITY_NONE = 2,
};

struct TrkChannelActivityView {
  uint16_t channel;
  uint8_t activity;
  uint8_t none;
  uint8_t notified;   // the record's notice was given
  uint32_t notices;   // notices given since power-up
};
TrkChannelActivityView trk_ChannelActivityTestView();
// Sets the two flags as the activity detection would.
void trk_ChannelActivityTestSetFlags(uint8_t activity, uint8_t none);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ChannelActivityPowerUp();
