// The PERS task's services that the CP task calls: status slots, the status
// module start and the event fan-out query. Not built yet: stand-ins with their final names; the value stand-ins
// answer from a test-settable record (pers_CpFake).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "pers/status/status_slots.h"  // the status-slot table the CP task starts and feeds

// First step of the CP start-up: the status module's start, which the
// location services (location/) build; a stand-in until then.
void pers_StatusModuleInit();
uint32_t pers_IsEventFanoutEnabled();
uint32_t pers_GetStatusMode();
// The status mode refresh of the channel modes' suspend operations.
void pers_StatusModeRefresh();
uint32_t pers_GetStatusModeAlt();  // the same word through the status query
// The network profile area handed to the status service (nine u16 values);
// non-zero: accepted.
uint32_t pers_StatusProfileSet(const uint16_t* area);
// The PERS status counters.
void pers_StatusCountersSet(uint32_t first, uint32_t second);

// The status records of the conventional activities: whether slot 0 or 1
// reports the state, and the update at an activity's end (activity kind).
uint32_t pers_StatusRecordReports(uint32_t slot);
void pers_StatusRecordsUpdate(uint32_t kind);

struct PersCpFake {
  uint32_t fanout_enabled;
  uint32_t status_mode;
  uint32_t status_reports[2];
  uint32_t status_updates;      // calls of pers_StatusRecordsUpdate
  uint32_t last_status_update;  // its last kind
  uint32_t status_mode_refreshes;
  uint32_t status_mode_alt;
  uint32_t profile_refused;   // pers_StatusProfileSet answers 0 when set
  uint16_t profile_area[9];   // its last area
  uint32_t counters[2];       // pers_StatusCountersSet's last values
};
PersCpFake* pers_CpFake();
