// The PERS observer rows' note of a group call, as the trunked group call
// activity hands it over: the last note is kept (readable) with a count.
//
// PERS task.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

struct PersObserverNote {
  uint32_t notes;  // how many were handed over
  uint32_t kind;
  uint8_t mark;
  uint32_t sourceUnit;
};
PersObserverNote pers_ObserverLastNote();
void pers_ObserverTestReset();
