#include "trunking/trk_alert_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkAlertFake g;
}  // namespace

TrkAlertFake* trk_AlertFake() { return &g; }
void trk_AlertStandinsTestReset() { g = {}; }

void trk_AlertTestCompleteService(uint32_t a, uint32_t b) {
  const TrkServiceDoneFn done = g.done;
  g.done = nullptr;
  if (done != nullptr) done(a, b, g.user);
}

uint8_t trk_AlertHookEnabled() {
  PLACEHOLDER("trk_AlertHookEnabled");
  return g.hookEnabled;
}

bool trk_RequestServiceCode(uint32_t type, uint32_t kind, uint32_t code) {
  PLACEHOLDER("trk_RequestServiceCode");
  sys_StandinRecord(g, "trk_RequestServiceCode " + std::to_string(type) + " " + std::to_string(kind) + " " +
                           std::to_string(code));
  return g.accept;
}

void trk_OnServiceDone(uint32_t code, TrkServiceDoneFn done, uint32_t user) {
  PLACEHOLDER("trk_OnServiceDone");
  sys_StandinRecord(g, "trk_OnServiceDone " + std::to_string(code));
  if (code == 0) {
    done(0, 1, user);
    return;
  }
  g.done = done;
  g.user = user;
}

bool trk_DeregistrationPending() {
  PLACEHOLDER("trk_DeregistrationPending");
  return g.deregistration;
}
