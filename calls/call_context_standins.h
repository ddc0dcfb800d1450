// What the channel context and the emergency procedure use of the call
// services not built yet: the activity arbiter's re-evaluation and the call
// request manager's mode. Stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in call_ContextFake and answer from
// it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void call_ArbiterReevaluate();

// The channel's mode-list value of the mode; 100 when it has no entry.
uint32_t call_GetChannelModeValue(uint16_t channel, uint32_t mode);
void call_SetCurrentMode(uint32_t mode);
// Sets the current mode to 14 (none) when it equals mode.
void call_ClearCurrentMode(uint32_t mode);
// Advances the emergency-kind message request when it waits: 1, else 0.
bool call_MsgEmergencyAdvance();

struct CallContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint32_t mode_value = 100;      // call_GetChannelModeValue
  bool emergency_advance;         // call_MsgEmergencyAdvance
};
CallContextFake* call_ContextFake();
void call_ContextStandinsTestReset();
