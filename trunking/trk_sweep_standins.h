// What the background frequency sweep asks of the trunking layer that
// trunking does not offer yet: its level threshold and its list of known
// channels. Stand-ins with their final names (marked PLACEHOLDER) answering
// what a test set (threshold 0, no channels at start).
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_KNOWN_CHANNELS_MAX = 16;

struct TrkKnownChannel {
  uint32_t frequency;  // Hz
  uint32_t identifier;
};

// A reading whose negated level is above this counts as quiet.
int32_t trk_SweepLevelThreshold();
// The known channels: their count, *entries set to the first (null when none).
uint32_t trk_KnownChannelList(const TrkKnownChannel** entries);

struct TrkSweepFake {
  int32_t threshold;
  uint32_t count;
  TrkKnownChannel channels[TRK_KNOWN_CHANNELS_MAX];
};
TrkSweepFake* trk_SweepFake();
void trk_SweepFakeReset();
