// What the background frequency sweep asks of the trunking layer that
// trunking does not offer yet: its list of known channels (its level
// threshold is the site choice's acceptance, trk_GetAcceptance). A stand-in
// with its final name (marked PLACEHOLDER) answering what a test set (no
// channels at start).
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_KNOWN_CHANNELS_MAX = 16;

struct TrkKnownChannel {
  uint32_t frequency;  // Hz
  uint32_t identifier;
};

// The known channels: their count, *entries set to the first (null when none).
uint32_t trk_KnownChannelList(const TrkKnownChannel** entries);

struct TrkSweepFake {
  uint32_t count;
  TrkKnownChannel channels[TRK_KNOWN_CHANNELS_MAX];
};
TrkSweepFake* trk_SweepFake();
void trk_SweepFakeReset();
