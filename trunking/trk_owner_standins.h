// The owner steps the trunked channel owner calls,
// and the five trunking operations its table carries. Stand-ins with their
// final names: calls recorded (trk_OwnerFake).
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"

void trk_RetuneConfigure(ChannelOwnerDoneFn x);
void trk_OwnerHandoverStep();
void trk_OwnerReleaseStep();
// The conventional hooks trunking installs while its channel runs.
const ConvStateHooks* trk_OwnerConvHooks();
// The trunking operations of the owner table.
void trk_OwnerOperation1();
void trk_OwnerOperation2();
void trk_OwnerOperation3();
void trk_OwnerOperation4();
void trk_OwnerOperation5();

struct TrkOwnerFake {
  uint32_t retunes;
  ChannelOwnerDoneFn last_retune;
  uint32_t handovers;
  uint32_t releases;
};
TrkOwnerFake* trk_OwnerFake();
void trk_OwnerFakeReset();
