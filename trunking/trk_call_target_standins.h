// Trunking's services that the trunked unit-to-unit call, the telephone
// interconnect and the call mark use: the busy flag
// and the answer step, the unit call's network byte, the call mark's hang
// time and the call mark itself (the call target and the alias and phone
// list look-ups are trunking/selected_group.h and identity_texts.h, the key
// selection test trunking/group_crypto_state.h). Their owners are not built yet: each is a stand-in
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

// The unit services' busy flag.
bool trk_UnitCallBusy();
// The trunking side's step when the user answers a ringing call.
void trk_UnitCallAux();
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
  bool busy;                       // trk_UnitCallBusy
  uint8_t network_byte = 1;        // trk_GetUnitCallNetworkByte
  uint32_t mark_hang_ms;           // trk_GetCallMarkHangMs
};
TrkCallTargetFake* trk_CallTargetFake();
void trk_CallTargetStandinsTestReset();
