#include "trunking/trk_owner_standins.h"

#include "cp/channel/conv_machine.h"
#include "platform/hal/hal.h"

namespace {
TrkOwnerFake g_fake;
const ConvStateHooks kHooks{};
}  // namespace

TrkOwnerFake* trk_OwnerFake() { return &g_fake; }
void trk_OwnerFakeReset() { g_fake = TrkOwnerFake{}; }

void trk_RetuneConfigure(ChannelOwnerDoneFn x) {
  PLACEHOLDER("trk_RetuneConfigure");
  g_fake.retunes++;
  g_fake.last_retune = x;
}

void trk_OwnerHandoverStep() {
  PLACEHOLDER("trk_OwnerHandoverStep");
  g_fake.handovers++;
}

void trk_OwnerReleaseStep() {
  PLACEHOLDER("trk_OwnerReleaseStep");
  g_fake.releases++;
}

const ConvStateHooks* trk_OwnerConvHooks() {
  PLACEHOLDER("trk_OwnerConvHooks");
  return &kHooks;
}

void trk_OwnerOperation1() { PLACEHOLDER("trk_OwnerOperation1"); }
void trk_OwnerOperation2() { PLACEHOLDER("trk_OwnerOperation2"); }
void trk_OwnerOperation3() { PLACEHOLDER("trk_OwnerOperation3"); }
void trk_OwnerOperation4() { PLACEHOLDER("trk_OwnerOperation4"); }
void trk_OwnerOperation5() { PLACEHOLDER("trk_OwnerOperation5"); }
