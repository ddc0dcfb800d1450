// The trunking core's services that site status and the channel identifier
// table use: the home system and the roaming allowance; the roaming
// module's site reports; the roaming option word; the control
// channel signal strength; and the trunking
// core's override mode. None of them is built yet: each is a stand-in with
// its final name (marked PLACEHOLDER) that records its call in
// trk_SiteStandinsFake and answers from it.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_site.h"

// The home system and the roaming allowance are the network set-up's.
#include "trunking/trk_network_setup.h"
// The trunked channel table: trunking/channel_table.h.
#include "trunking/channel_table.h"
void trk_RoamingSiteLost();
void trk_RoamingRatingReport(uint32_t rating);
// Site evaluation and secondary control channels: site_evaluation.h.
#include "trunking/site_evaluation.h"
// The roaming list's option word.
uint32_t trk_GetRoamingOptions();
// Control channel signal strength: trk_GetSignalStrength (trunking/trk_quality.h).
// The trunking core's override mode: 0 off; 5 with its radio-state flag
// holds the channel (status broadcasts are then not processed).
uint32_t trk_GetOverrideMode();
bool trk_OverrideModeHoldsChannel();

struct TrkSiteStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (queries not recorded)
  std::vector<std::string>* log;
  uint32_t roaming_options;
  uint32_t override_mode;
  bool override_holds;
};
TrkSiteStandinsFake* trk_SiteStandinsFake();
void trk_SiteStandinsTestReset();
