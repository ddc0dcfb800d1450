#include "trunking/trk_site_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

TrkSiteStandinsFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(v));
  return b;
}

std::string SiteText(const SiteRecord* s) {
  return Hex(s->wacn) + " " + Hex(s->systemId) + " " + Hex(s->rfssId) + " " + Hex(s->siteId);
}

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

void trk_AddSecondaryControlChannel(uint32_t frequency) {
  PLACEHOLDER("trk_AddSecondaryControlChannel");
  Record("trk_AddSecondaryControlChannel " + std::to_string(frequency));
  g.secondary.push_back(frequency);
}

void trk_BackgroundMeasurementDone(const SiteRecord* site) {
  PLACEHOLDER("trk_BackgroundMeasurementDone");
  Record("trk_BackgroundMeasurementDone " + SiteText(site));
  g.offered.push_back(*site);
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
