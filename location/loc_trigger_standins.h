// The test fake of the area engine's gate side
// (location/areas/area_actions.h).
//
// The fake: the first call of loc_TriggerFake installs it until the next
// loc_TriggerStandinsTestReset; while installed, the gate side's calls
// (loc_TriggersEvaluate .. loc_TriggerForced) record themselves in it and
// answer from it instead of running the area engine.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "location/areas/area_actions.h"  // LocTriggerEntry, LocChannelRecord

struct LocTriggerFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;          // when set, the calls also go here
  std::vector<LocTriggerEntry> entries;   // what loc_TriggersEvaluate evaluates
  bool accept_wait;                       // loc_TriggerAcceptWait
  bool fill_fails;                        // loc_FillReportRequest answers false
  uint32_t channel_value;                 // loc_CurrentChannelValue
  uint32_t activity_value;                // loc_ActivityChannelValue
  LocChannelRecord record;                // loc_CurrentChannelRecord
  bool enabled;                           // loc_TriggerEnabled
  bool forced;                            // loc_TriggerForced
};
LocTriggerFake* loc_TriggerFake();
void loc_TriggerStandinsTestReset();

// The fake's side, called by the gate side while it is installed.
bool loc_TriggerFakeInstalled();
void loc_TriggerFakeRecord(const std::string& call);
void loc_TriggerFakeEvaluate();
bool loc_TriggerFakeAcceptWait(uint32_t wait_ms);
void loc_TriggerFakeCheck(const LocTriggerEntry* entry, uint32_t interval_ms, const uint8_t* record_a,
                          const uint8_t* record_b);
bool loc_TriggerFakeFill(uint8_t* request, const LocTriggerEntry* entry);
