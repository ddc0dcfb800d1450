// What the trunking operation state, the site choice, the entry tuning and
// the hunt controller ask of the roaming modules not built yet: the learning
// scan machine, the site list selection and the site events' affiliation
// refresh and service hold. Stand-ins with their final names (marked
// PLACEHOLDER) that record their calls ("name args") in
// trk_RoamingStandinsFake and answer from it. The traffic channel hold is
// traffic_hold.h, the site evaluation site_evaluation.h.
//
// The learning scan behaves just enough for the operation state to run its
// search: it waits until it is stopped (event 1: result 3) or its control
// channel is found (event 7: result 0). The channel table hunt is
// table_hunt.h.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A search completion: 0 found, 1 not found, 3 stopped.
using TrkSearchDoneFn = void (*)(uint32_t result);

/// Learning scan machine ///

void trk_LearningStart(TrkSearchDoneFn done);
// An event from outside: 1 stop, 7 control channel found, 8 hunt event.
void trk_LearningEvent(uint32_t event);
// The channel check's place in the learning list: the last index tried
// (0xFFFF none yet) and that record's frequencies and control channel type.
struct TrkLearningSlot {
  uint16_t index;
  uint32_t rx;
  uint32_t tx;
  uint16_t type;
};
// The next list record after the slot's index (wrapping) whose receive
// frequency is neither the current one nor in the channel table; false
// when there is none.
bool trk_LearningNextCandidate(TrkLearningSlot* slot);


/// Site list selection ///

bool trk_SiteListIsActive();
void trk_SiteListReevaluate();

/// Site events ///

void trk_SuspendAffiliationRefresh();
void trk_ResumeAffiliationRefresh();
// The service hold the traffic channel hold reports ("trk_SetServiceHold
// value", "trk_ClearServiceHold").
void trk_SetServiceHold(uint8_t value);
void trk_ClearServiceHold();

struct TrkRoamingStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (queries not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  TrkSearchDoneFn learning_done;
  bool learning_active;
  bool site_list_active;
};
TrkRoamingStandinsFake* trk_RoamingStandinsFake();
void trk_RoamingStandinsTestReset();
