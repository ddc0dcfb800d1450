// The trunking side's hold of the trunked activity rows (pers/trunked/
// activity_rows.h): the start that makes the three rows and sets the
// activity hook, and the stop that ends a pending activity and clears the
// hook until the next start; the start also posts the emergency alarm
// cycle's initialisation (pers/trunked/alarm_cycle.h) to the PERS task. The
// trunking side that creates the rows at each channel context load is not
// built yet: stand-ins with their final names (marked PLACEHOLDER) whose
// hook records the kinds it is told in trk_ActivityFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <vector>

void trk_ActivityApiStart();
void trk_ActivityApiStop();

struct TrkActivityFake {
  std::vector<uint32_t> current;  // the kinds the hook was told, in order
  uint32_t starts;                // trk_ActivityApiStart calls
};
TrkActivityFake* trk_ActivityFake();
void trk_ActivityStandinsTestReset();
