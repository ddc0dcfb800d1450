// The registration word of a network of type 6, which the serial data
// port's machines (packet_data/, built later) keep at run time: the
// emergency procedure reads it as a state, the alert slots as "a
// de-registration pending". Until packet_data/ replaces them: stand-ins
// with their final names (marked PLACEHOLDER) answering from
// trk_LaterFake (state 2, no de-registration pending).
//
// PERS task.
#pragma once

#include <cstdint>
#include <vector>

uint32_t trk_GetRegistrationState();
// The registration state word is 2.
bool trk_DeregistrationPending();


struct TrkLaterFake {
  uint32_t registration_state = 2;
  bool deregistration;
};
TrkLaterFake* trk_LaterFake();
void trk_LaterStandinsTestReset();
