// The status module's state as the CP task's channel services read and feed
// it: four state words (the second the status mode word, the fourth the
// secondary mode word), the network profile area, the two status counters,
// the signalling status service's last request, code sequence and sub-type 2
// area, and a count of each operation.
//
// The words are 0 from power-up until the module's start sets them to 0, 1,
// 0, 1 (pers_StatusStateReset). The status records the conventional
// activities report through belong to the location services; while none
// exists no slot reports and an activity's end updates nothing.
//
// Called on the CP task; the tasks run one at a time, so no lock is taken.
#pragma once

#include <cstdint>

#include "cp/network/signalling_services.h"
#include "cp/upcalls.h"

constexpr uint32_t PERS_STATUS_WORDS = 4;
constexpr uint32_t PERS_STATUS_PROFILE_VALUES = 9;

// Status mode words (their readers on the CP task: cp/upcalls.h).
uint32_t pers_IsStatusModeOn();    // 1 while the mode word is non-zero
// The module's start: the four words become 0, 1, 0, 1.
void pers_StatusStateReset();

struct PersStatusModuleView {
  uint32_t words[PERS_STATUS_WORDS];
  uint16_t profile[PERS_STATUS_PROFILE_VALUES];
  uint32_t counters[2];
  uint32_t refreshes;
  uint32_t profiles;  // areas taken
  uint32_t request;   // the last request accepted
  uint32_t accepted;
  uint32_t notified;  // notifications, the last one's request in `request`
  uint32_t service;   // the last sequence's service
  CpCodeSequence sequence;
  uint32_t sequences;
  Subtype2Area area;
  uint32_t areas;
};
PersStatusModuleView pers_StatusModuleView();

// Test support: power-up state; `refuse` makes the profile, sequence, area
// and request steps refuse as they do while a held status record exists,
// so the callers' fatal paths can be reached.
void pers_StatusModuleTestReset();
void pers_StatusModuleTestRefuse(bool refuse);
void pers_StatusModuleTestSetWords(uint32_t mode, uint32_t secondary);
