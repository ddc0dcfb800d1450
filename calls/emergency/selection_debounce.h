// A 2000 ms debounce of the selection state (a flag and a value) the call
// request manager reports: a report that differs from the stable one becomes
// stable when no other report comes for 2000 ms; a report equal to the
// stable one cancels a pending change. The timer's expiry is posted to the
// PERS task with its start count, so an expiry queued before the timer was
// deleted or started again is dropped.
//
// PERS task only.
#pragma once

#include <cstdint>

constexpr uint32_t CALL_SELECTION_DEBOUNCE_MS = 2000;

void call_SelectionDebounce(uint32_t flag, uint16_t value);
// The stable flag and value.
void call_SelectionStable(uint8_t* flag, uint16_t* value);

// For tests.
struct SelectionDebounceView {
  uint8_t stableFlag;
  uint16_t stableValue;
  uint8_t pendingFlag;
  uint16_t pendingValue;
  bool timerExists;
  uint32_t staleExpiries;
};
SelectionDebounceView call_SelectionDebounceView();
// The timer is dropped, not deleted: the test machine may have restarted.
void call_SelectionDebounceTestReset();
