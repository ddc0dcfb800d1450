#include "trunking/trk_site_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

TrkSiteStandinsFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

TrkSiteStandinsFake* trk_SiteStandinsFake() { return &g; }
void trk_SiteStandinsTestReset() { g = {}; }

void trk_RoamingSiteLost() {
  PLACEHOLDER("trk_RoamingSiteLost");
  Record("trk_RoamingSiteLost");
}

void trk_RoamingRatingReport(uint32_t rating) {
  PLACEHOLDER("trk_RoamingRatingReport");
  Record("trk_RoamingRatingReport " + std::to_string(rating));
}

uint32_t trk_GetRoamingOptions() {
  PLACEHOLDER("trk_GetRoamingOptions");
  return g.roaming_options;
}

uint32_t trk_GetOverrideMode() {
  PLACEHOLDER("trk_GetOverrideMode");
  return g.override_mode;
}

bool trk_OverrideModeHoldsChannel() {
  PLACEHOLDER("trk_OverrideModeHoldsChannel");
  return g.override_mode == 5 && g.override_holds;
}
