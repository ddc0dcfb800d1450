#include "pers/status/small_services_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersSmallServicesFake g;
}  // namespace

PersSmallServicesFake* pers_SmallServicesFake() { return &g; }
void pers_SmallServicesFakeReset() { g = {}; }

void pers_RadioModeStep2() {
  PLACEHOLDER("pers_RadioModeStep2");
  sys_StandinRecord(g, "pers_RadioModeStep2");
}
