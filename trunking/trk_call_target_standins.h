// Trunking's services that the trunked unit-to-unit call, the telephone
// interconnect and the call mark use: the unit services' call target, the
// key selection test, the busy flag and the answer step, the alias and phone
// list look-ups, the unit call's network byte, the call mark's hang time and
// the call mark itself. Their owners are not built yet: each is a stand-in
// with its final name (marked PLACEHOLDER) that records its call in
// trk_CallTargetFake and answers from it.
//
// Any task (the stand-ins touch only their record; the tests drive them from
// the PERS task).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/isp_builders.h"  // Suid

// The unit call party as the unit services' call target (target mode 1),
// posted to the CP task.
void trk_SelectUnitCallTarget(const Suid& party, uint32_t targetUnit);
// The unit call target posted to the CP task.
void trk_SetUnitCallTarget(const Suid& party, uint32_t targetUnit);
// The telephone interconnect as the call target (target mode 2).
void trk_SelectInterconnectTarget();
// The selected talkgroup as the call target again.
void trk_RestoreSelectedGroup();
// False when the talkgroup module's key selection is the undefined one.
bool trk_KeySelectionDefined();
// The unit services' busy flag.
bool trk_UnitCallBusy();
// The trunking side's step when the user answers a ringing call.
void trk_UnitCallAux();
// The alias of a unit: up to max characters into text (not terminated),
// their count into *length (0: none) and the alias index into *index.
// True when one was found.
bool trk_LookupAlias(const Suid& party, char* text, uint32_t max, uint32_t flag, uint8_t* length, uint32_t* index);
// The phone list name of a number on a channel: up to max characters into
// name (not terminated), their count into *length. True when found.
bool trk_LookupPhoneName(const char* digits, uint16_t channel, char* name, uint32_t max, uint8_t* length);
// The network byte the unit call samples at its outgoing start (0: the call
// waits in its start state for a requester).
uint8_t trk_GetUnitCallNetworkByte();
// The call mark's hang time in ms (0: no hang).
uint32_t trk_GetCallMarkHangMs();
// Posts the call mark byte to the CP task.
void trk_PostCallMark(uint8_t on);

struct TrkCallTargetFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool key_defined = true;         // trk_KeySelectionDefined
  bool busy;                       // trk_UnitCallBusy
  uint8_t network_byte = 1;        // trk_GetUnitCallNetworkByte
  uint32_t mark_hang_ms;           // trk_GetCallMarkHangMs
  std::string alias;               // trk_LookupAlias: found when not empty
  std::string phone_name;          // trk_LookupPhoneName: found when not empty
};
TrkCallTargetFake* trk_CallTargetFake();
void trk_CallTargetStandinsTestReset();
