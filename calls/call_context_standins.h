// The channel selection's services that the channel context and its
// network-change machine use: the current, selected and held channel, the
// busy and active tests, the refresh mark and the activity arbiter's
// re-evaluation. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in call_ContextFake and answer from
// it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

uint16_t call_GetCurrentChannel();                  // 0xFFFF none
bool call_IsChannelBusy();
bool call_IsSelectionHeld();
bool call_IsChannelHeld();
void call_MarkRefresh();
void call_ArbiterReevaluate();

// The selection activities and the call request manager's mode as the
// emergency procedure uses them.
struct CallActivityOps;
// Pushes the selection-restore activity (type 45): the held selection goes
// back to the address; ops null takes the default operations.
void call_SelectionRestore(uint32_t node, uint32_t port, uint16_t address, const CallActivityOps* ops,
                           uint32_t value);
// Pushes the selection-hold activity (type 46) on no channel.
void call_SelectionHoldOpen(uint32_t node, uint32_t port);
uint16_t call_GetCurrentAddress();
// The channel's mode-list value of the mode; 100 when it has no entry.
uint32_t call_GetChannelModeValue(uint16_t channel, uint32_t mode);
void call_SetCurrentMode(uint32_t mode);
// Advances the emergency-kind message request when it waits: 1, else 0.
bool call_MsgEmergencyAdvance();

struct CallContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint16_t current_channel = 0xFFFF;
  bool channel_busy;
  bool selection_held;
  bool channel_held;
  uint16_t current_address;
  uint32_t mode_value = 100;      // call_GetChannelModeValue
  bool emergency_advance;         // call_MsgEmergencyAdvance
};
CallContextFake* call_ContextFake();
void call_ContextStandinsTestReset();
