// What the slot job machines use of the three-slot alert service that is
// not here yet: its call-backs (the slot's profile value, the end of every
// finished slot, the end of the alert indication). Stand-ins with their
// final names (marked PLACEHOLDER) that record their calls in
// slot_PendingFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The profile value of the slot (0..2).
uint32_t slot_ProfileValue(uint32_t slot);
// Ends every slot in state 5 that is not held, reporting result.
void slot_FinishAll(uint32_t result);
// Ends the alert indication; now != 0 may wait for the trunking completion.
void slot_AlertEnd(uint32_t now);

struct SlotPendingFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  uint32_t profileValue[3];        // slot_ProfileValue
};
SlotPendingFake* slot_PendingFake();
void slot_PendingFakeReset();
