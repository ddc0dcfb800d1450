// The unit-to-unit services' steps that the group call activity tracker and
// the activity links call: the call for an activity's group, the alias
// lookup of an announcement's service values, the digital-channel refresh
// step and the set-up of their side of the activity links. Not built yet:
// stand-ins (marked PLACEHOLDER) that record their calls in
// trk_UnitActivityFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts the unit-to-unit services' call for group; fn gets its result.
// Returns the start's answer.
uint32_t trk_UnitGroupCallStart(uint16_t group, void (*fn)(uint32_t result));
// The key choice an announcement's service values name (kind 3: key).
uint32_t trk_UnitAliasLookup(uint8_t serviceByte, uint16_t serviceWord, uint32_t kind);
void trk_UnitDigitalChannelRefresh();
void trk_UnitActivityLinksSetup();

struct TrkUnitActivityFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  uint32_t call_answer;            // trk_UnitGroupCallStart
  uint32_t alias_value;            // trk_UnitAliasLookup
};
TrkUnitActivityFake* trk_UnitActivityFake();
void trk_UnitActivityStandinsTestReset();
