#include "location/loc_refresh_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocRefreshFake g_loc_refresh;
}  // namespace

LocRefreshFake* loc_RefreshFake() { return &g_loc_refresh; }
void loc_RefreshStandinsTestReset() { g_loc_refresh = {}; }

void loc_DigitalChannelRefresh() {
  PLACEHOLDER("loc_DigitalChannelRefresh");
  sys_StandinRecord(g_loc_refresh, "loc_DigitalChannelRefresh");
}
