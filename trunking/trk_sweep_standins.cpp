#include "trunking/trk_sweep_standins.h"

#include "platform/hal/hal.h"

namespace {
TrkSweepFake g;
}  // namespace

uint32_t trk_KnownChannelList(const TrkKnownChannel** entries) {
  PLACEHOLDER("trk_KnownChannelList");
  const uint32_t n = g.count < TRK_KNOWN_CHANNELS_MAX ? g.count : TRK_KNOWN_CHANNELS_MAX;
  *entries = n != 0 ? g.channels : nullptr;
  return n;
}

TrkSweepFake* trk_SweepFake() { return &g; }
void trk_SweepFakeReset() { g = TrkSweepFake{}; }
