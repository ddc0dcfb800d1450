// What the PERS hub's services call that is not built yet: stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// pers_HubFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"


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
// The hub's command-text handler (command kind 6 of message 0x282E): records
// (a, node, port, text).
void pers_HandleCommandText(uint32_t a, uint8_t node, uint8_t port, const char* text);
