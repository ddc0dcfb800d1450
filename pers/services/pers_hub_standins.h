// The PERS hub's entries the UILOW task calls: the task that owns a
// 0x1C00-class id, and the hub's handler of the 0x2400 class. Until the hub
// is built these are stand-ins with their final names (marked PLACEHOLDER);
// the pre-handler records the ids it is given.
//
// Any task (the lookup); UILOW task (the pre-handler).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void pers_HubPreHandler(TaskMessage* m);

struct PersHubFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersHubFake* pers_HubFake();
void pers_HubStandinsTestReset();

// ---- Stand-ins the list service, the channel information replies and the
// posting functions call (their owners' modules noted) --------------------------

// Posting functions (pers/pers_post.cpp's neighbour): the slot event's record
// in the structured log. No log layout is given for it yet; records (a, b, d).
void pers_LogSlotEvent(uint32_t a, uint32_t b, uint32_t d);
