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

// The channel service start: the session objects' network state reset and
// the network told (0xFFFF none); the channel's call parameters posted from
// the network's fields 0x11570 (non-zero), 0x11572 and 0x11509 and the two
// location flags.
void call_ObjectsNetworkReset(uint16_t network);
void call_PostCallParameters(uint8_t flag11570, uint16_t value11572, uint8_t bit11509, uint8_t locA, uint8_t locB);
// A linked session object is told that the channel hold closes with reason
// 23, 24 or 25.
void call_ObjectsLinkedClose(uint32_t reason);

// The text send of message command kind 1: (completion, node, port,
// channel, 0, 1, text); records "call_SessionTextSend node port channel a b
// text" and answers accept.
using SessionTextDoneFn = void (*)(uint32_t result);
bool call_SessionTextSend(SessionTextDoneFn done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b, const char* text);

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
