#include "otap/armed_timer.h"

void otap_ArmedStart(OtapArmedTimer* t, uint64_t ms) {
  t->armed = true;
  sys_TimerStart(t->timer, ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms));
}

void otap_ArmedStop(OtapArmedTimer* t) {
  t->armed = false;
  (void)sys_TimerStop(t->timer);
}

bool otap_ArmedTake(OtapArmedTimer* t) {
  if (!t->armed || sys_TimerIsRunning(t->timer)) return false;
  t->armed = false;
  return true;
}

void otap_ArmedPostNow(OtapArmedTimer* t) {
  otap_ArmedStop(t);
  t->armed = true;
}
