#include "trunking/trk_acc_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkAccFake g;
}  // namespace

TrkAccFake* trk_AccFake() { return &g; }
void trk_AccFakeReset() { g = {}; }

bool trk_SiteStateCheckA(uint16_t, uint16_t, uint32_t, uint32_t) {
  PLACEHOLDER("trk_SiteStateCheckA");
  return g.site_check_a;
}

bool trk_SiteStateCheckB(uint16_t, uint16_t, uint32_t, uint32_t) {
  PLACEHOLDER("trk_SiteStateCheckB");
  return g.site_check_b;
}

