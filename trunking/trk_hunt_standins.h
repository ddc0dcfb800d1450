// What the hunt state and the network set-up ask of the trunking Parts not
// built yet: the trunking core's answers around the hunt controller, the
// trunking operation state, the trunked channel table, the roaming module (system list, site evaluation and secondary
// control channels). Stand-ins with their final names
// (marked PLACEHOLDER) that record their calls ("name args") in
// trk_HuntStandinsFake and answer from it.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_network_setup.h"
#include "trunking/trk_site.h"

/// Control channel hunt controller and the trunking core ///

// The hunt controller's inputs.
#include "trunking/hunt_controller.h"
// The trunking core holds the hunt; holds transmit frequency changes.
bool trk_CoreHoldsHunt();
bool trk_CoreHoldsTxChanges();
// Whether a return to the control channel is allowed (non-zero: the answer).
uint32_t trk_CoreReturnAllowed();
// A return is under way; done is the one pending completion.
void trk_CoreReturnUnderWay(TrkDoneFn done);
// The control channel lost while the link lost sync.
void trk_CoreNoteLoss();
// The hunt-failure handling (the site time-out ran out without a site).
void trk_CoreHuntFailure();
// Two-slot (multi-slot) traffic channels refused.
bool trk_CoreRefusesTwoSlot();
// Both channels of a grant noted.
void trk_CoreNoteTrafficChannels(TrkChannel channelT, TrkChannel channelR);
// The single-frequency mode: 0 off, 1 and 2 its sub-modes; told 3 or 4
// after a tune in it.
uint32_t trk_CoreSingleFrequencyMode();
void trk_CoreSingleFrequencyTell(uint32_t mode);
// The two traffic channel times kept with the configuration.
struct TrkTrafficTimes {
  uint32_t first_ms;
  uint32_t second_ms;
};
TrkTrafficTimes trk_CoreTrafficTimes();

/// Trunking operation state ///

// The operation's channel-quality supervision told a code.
void trk_OperationQualityNotice(uint32_t code);

/// Trunked channel table ///

// The current site noted in the table; its entry's control state; the
// table's check of it (1 usable) and the two adjacency checks (2 reject).
void trk_ChannelTableNoteSite();
uint32_t trk_ChannelTableSiteState();
uint32_t trk_ChannelTableSiteCheck();
uint32_t trk_ChannelTableAdjacencyCheck(uint32_t which);

/// Roaming module ///

bool trk_RoamingIsBusy();
void trk_RoamingReportLoss(uint32_t code);
bool trk_RoamingHasAlternative();
void trk_RoamingMarkAlternatives(uint32_t code);
void trk_RoamingServiceNotice(uint32_t value);
void trk_RoamingControlMessage();
// The control channel's signal value, tenths of a dB; false when the
// roaming module has none.
bool trk_RoamingSignalLevel(int16_t* level);
int16_t trk_RoamingThreshold();
void trk_RoamingStart();
// The roaming list: present; a system listed; its systems with their own
// identifier preset set (when they have one); its group list ids; whether
// the value of field 0x1E606 is forced to 1.
struct TrkRoamingSystem {
  uint32_t wacn;
  uint16_t system_id;
  uint16_t presets;
  bool has_presets;
};
uint32_t trk_RoamingSystemCount();
TrkRoamingSystem trk_RoamingSystemAt(uint32_t index);
uint32_t trk_RoamingListCount();
uint16_t trk_RoamingListId(uint32_t index);
bool trk_RoamingForcesValue1();
// The roaming module's group table: emptied for a count of records, then
// filled one group at a time.
struct TrkRoamingGroup {
  uint16_t group;
  uint32_t wacn;
  uint16_t system_id;
  uint16_t value;
  uint16_t type;
};
void trk_RoamingGroupsReset(uint32_t count);
void trk_RoamingGroupAdd(const TrkRoamingGroup& group);

struct TrkHuntStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  bool holds_hunt;
  bool holds_tx_changes;
  uint32_t return_allowed = 1;
  TrkDoneFn return_done;
  TrkTrafficTimes traffic_times = {3000, 6000};
  uint32_t site_state;
  uint32_t site_check = 1;
  uint32_t adjacency[2];
  bool roaming_busy;
  bool alternative;
  bool level_known = true;
  int16_t level;
  int16_t threshold = -32768;
  bool refuses_two_slot;
  uint32_t single_frequency;
  std::vector<TrkRoamingSystem> systems;
  std::vector<uint16_t> lists;
  bool forces_value1;
};
TrkHuntStandinsFake* trk_HuntStandinsFake();
void trk_HuntStandinsTestReset();
