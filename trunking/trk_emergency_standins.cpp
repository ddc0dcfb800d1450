#include "trunking/trk_emergency_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkEmergencyFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

TrkEmergencyFake* trk_EmergencyFake() { return &g; }
void trk_EmergencyStandinsTestReset() { g = {}; }

bool trk_IsServiceBusy() {
  PLACEHOLDER("trk_IsServiceBusy");
  return g.service_busy;
}

void trk_RunDeferredServiceCallback(TrkDeferredFn fn) {
  PLACEHOLDER("trk_RunDeferredServiceCallback");
  Record("trk_RunDeferredServiceCallback");
  if (g.hold_deferred) {
    g.deferred = fn;
    return;
  }
  if (fn != nullptr) fn();
}

void trk_WaitForService(uint32_t mode, uint32_t ms, TrkServiceWaitFn done) {
  PLACEHOLDER("trk_WaitForService");
  Record("trk_WaitForService " + std::to_string(mode) + " " + std::to_string(ms));
  if (g.hold_wait) {
    g.wait = done;
    return;
  }
  if (done != nullptr) done(true);
}

void trk_CancelServiceWait(TrkServiceWaitFn) {
  PLACEHOLDER("trk_CancelServiceWait");
  Record("trk_CancelServiceWait");
}

uint32_t trk_GetRegistrationState() {
  PLACEHOLDER("trk_GetRegistrationState");
  return g.registration_state;
}

void trk_NoteEmergencyStart(const EmergencyRecord*) {
  PLACEHOLDER("trk_NoteEmergencyStart");
  Record("trk_NoteEmergencyStart");
}

void trk_GroupOverrideApply() {
  PLACEHOLDER("trk_GroupOverrideApply");
  g.override_applies++;
}

void trk_GroupOverrideRemove() {
  PLACEHOLDER("trk_GroupOverrideRemove");
  g.override_removes++;
}
