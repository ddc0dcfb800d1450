// The trunking core's services that site status and the channel identifier
// table use: the home system and the roaming allowance; the trunked
// channel table (learning a site, its rating, control state, the current
// entry and its control channel type); the secondary control channel list
// and the adjacent-site candidates; the roaming option word; the control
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

constexpr uint16_t TRK_NO_ENTRY = 0xFFFF;

// The home system and the roaming allowance are the network set-up's.
#include "trunking/trk_network_setup.h"
// The trunked channel table.
void trk_LearnChannelEntry(const SiteRecord* site);
uint32_t trk_RatingByKey(const SiteRecord* site);
void trk_SetControlState(const SiteRecord* site, uint32_t state);
uint16_t trk_CurrentChannelEntry();  // TRK_NO_ENTRY when none
uint32_t trk_GetEntryCchType(uint16_t entry);
bool trk_ChannelEntryIsSite(uint16_t entry, const SiteRecord* site);
bool trk_SiteInChannelTable(const SiteRecord* site);
void trk_RoamingSiteLost();
void trk_RoamingRatingReport(uint32_t rating);
// Site evaluation and secondary control channels.
void trk_AddSecondaryControlChannel(uint32_t frequency);
void trk_BackgroundMeasurementDone(const SiteRecord* site);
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
  std::vector<SiteRecord> learned;  // trk_LearnChannelEntry
  std::vector<SiteRecord> offered;  // trk_BackgroundMeasurementDone
  std::vector<uint32_t> secondary;  // trk_AddSecondaryControlChannel
  uint32_t rating = 1;
  uint16_t current_entry = TRK_NO_ENTRY;
  uint32_t entry_cch_type;
  bool entry_is_site;
  bool site_in_table = true;
  uint32_t roaming_options;
  uint32_t override_mode;
  bool override_holds;
};
TrkSiteStandinsFake* trk_SiteStandinsFake();
void trk_SiteStandinsTestReset();
