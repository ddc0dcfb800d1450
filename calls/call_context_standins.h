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

struct CallContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint16_t current_channel = 0xFFFF;
  bool channel_busy;
  bool selection_held;
  bool channel_held;
};
CallContextFake* call_ContextFake();
void call_ContextStandinsTestReset();
