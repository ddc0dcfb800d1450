// The trunking service as the emergency procedure uses it: the wait for
// service and the registration state (the radio unit monitor's busy test and
// deferred call-back are trunking/unit_monitor.h, the note of an emergency
// start trunking/group_crypto_state.h). Not built yet: stand-ins with
// their final names (marked PLACEHOLDER) that answer as the real services do
// outside trunked scope, record their calls in trk_EmergencyFake and answer
// from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EmergencyRecord;

using TrkServiceWaitFn = void (*)(bool arrived);

// Outside trunked scope the call-back gets 1 at once (the stand-in always).
void trk_WaitForService(uint32_t mode, uint32_t ms, TrkServiceWaitFn done);
// Ends the running wait without its call-back when done is the stored one.
void trk_CancelServiceWait(TrkServiceWaitFn done);
uint32_t trk_GetRegistrationState();

struct TrkEmergencyFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool hold_wait;                  // keep the wait's call-back instead of answering 1
  TrkServiceWaitFn wait;           // the kept call-back
  uint32_t registration_state = 2;
};
TrkEmergencyFake* trk_EmergencyFake();
void trk_EmergencyStandinsTestReset();
