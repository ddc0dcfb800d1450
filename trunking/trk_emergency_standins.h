// The trunking service as the emergency procedure uses it: the service's busy
// flag and its deferred call-back, the wait for service, the registration
// state, the note of an emergency start and the unit services' talkgroup
// override that the emergency flag applies and removes. Not built yet: stand-ins with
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

using TrkDeferredFn = void (*)();
using TrkServiceWaitFn = void (*)(bool arrived);

bool trk_IsServiceBusy();
// Runs fn at once while the service is idle (the stand-in always does).
void trk_RunDeferredServiceCallback(TrkDeferredFn fn);
// Outside trunked scope the call-back gets 1 at once (the stand-in always).
void trk_WaitForService(uint32_t mode, uint32_t ms, TrkServiceWaitFn done);
// Ends the running wait without its call-back when done is the stored one.
void trk_CancelServiceWait(TrkServiceWaitFn done);
uint32_t trk_GetRegistrationState();
void trk_NoteEmergencyStart(const EmergencyRecord* record);
// Applies field 0x13521 of the emergency profile table at the current
// network's index as the unit services' talkgroup override (when non-zero);
// removes it again. Counted in the fake, not recorded.
void trk_GroupOverrideApply();
void trk_GroupOverrideRemove();

struct TrkEmergencyFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool service_busy;               // trk_IsServiceBusy
  bool hold_deferred;              // keep the deferred call-back instead of running it
  TrkDeferredFn deferred;          // the kept call-back
  bool hold_wait;                  // keep the wait's call-back instead of answering 1
  TrkServiceWaitFn wait;           // the kept call-back
  uint32_t registration_state = 2;
  uint32_t override_applies;       // trk_GroupOverrideApply calls
  uint32_t override_removes;       // trk_GroupOverrideRemove calls
};
TrkEmergencyFake* trk_EmergencyFake();
void trk_EmergencyStandinsTestReset();
