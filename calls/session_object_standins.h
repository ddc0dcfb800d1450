// What the session machine, the call pending state and the selection
// persistence tell the session objects, the call-feature module, the data
// packet transmit path and the message and data request path. Not built
// yet: stand-ins with their final names (marked PLACEHOLDER) that record
// their calls in call_ObjectsFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Session objects.
void call_ObjectsTellAddress(uint16_t address);
void call_ObjectsTellNoAddress();
// The message and data request state and the session objects look again.
void call_ObjectsRefresh();
void call_ObjectsSelectionUnusable();
void call_ObjectsTrunkedEnded();
uint32_t call_ObjectsStateWord();
void call_ObjectsTellState(uint32_t value);
bool call_ObjectsFirstSlotFree();
// The call set-up reports: acceptance test, an event in one of two forms,
// set-up started, the current value, call idle and a linked object's
// clean-up.
bool call_ObjectsAccept(uint32_t event);
void call_ObjectsEvent(uint32_t event, uint32_t form);
void call_ObjectsSetupStarted(uint32_t tag);
uint32_t call_ObjectsCurrentValue();
void call_ObjectsCallIdle();
bool call_ObjectsLinked();
void call_ObjectsLinkedCleanup();

// Call-feature module: a call resumes, the kind of a new call, a held
// channel, and the pending address (true and *address when there is one).
void call_FeatureCallResumes();
void call_FeatureCallKind(uint32_t kind);
void call_FeatureHeldChannel(uint16_t channel);
bool call_GetPendingAddress(uint16_t* address);

// Data packet transmit path: the active session's channel and whether it is
// a service session.
void call_DataPathChannel(uint16_t channel, uint8_t service);

// A linked session object is told that the channel hold closes with reason
// 23, 24 or 25.
void call_ObjectsLinkedClose(uint32_t reason);

struct CallObjectsFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool accept = true;
  uint32_t current_value;
  uint32_t state_word;
  bool first_slot_free = true;
  bool linked;
  bool has_pending_address;
  uint16_t pending_address;
};
CallObjectsFake* call_ObjectsFake();
void call_ObjectsStandinsTestReset();
