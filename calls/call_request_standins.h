// What the call request manager and the activity stack call of the session
// state machine, the channel selection record, the call pending state, the
// service request arbiter, the data transmit path, the call features and the
// PERS blocking condition. Not built yet: stand-ins with their final names
// (marked PLACEHOLDER) that record their calls in call_RequestFake and answer
// from it. The session machine's stand-ins do the least the manager relies
// on: the head is granted at once, a stop ends the session at once.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using CallReselectDoneFn = void (*)(uint32_t result);

// Session state machine.
void call_StartHeadSession();
void call_PreemptBelow(uint32_t h);
void call_SessionStop(uint32_t h);
void call_OnSuspendDone(uint32_t h);
uint32_t call_ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable);
// The call-start step of the call sessions' granted (resumed 0) and resumed
// (resumed 1).
void call_SessionCallStart(uint32_t h, uint32_t node, uint32_t port, uint8_t resumed);

// Channel selection record.
bool call_IsSelectionBusy();
uint32_t call_GetListKind();
uint32_t call_GetListMode();
uint8_t call_GetHoldFlag();
uint16_t call_GetHeldAddress();
bool call_IsChannelUsable(uint16_t channel);
// true when the direct change was sent.
bool call_DirectTrunkedChange(uint32_t node, uint32_t port, uint16_t channel, uint8_t member, uint16_t address);
void call_RequestTrunkedChange(uint16_t entry, uint32_t node, uint32_t port);
void call_SetSelectedAddressIndex(uint16_t entry);
uint16_t call_GetSelectedAddressIndex();

// Call pending state, service request arbiter, data path.
bool call_IsCallPending();
// The last request slot to the CP task was released: the call request
// manager's current request handling and the session machines.
void call_RequestSlotsIdle();
void call_SessionRequestSlotsIdle();
void call_CancelServiceRequests(uint32_t which);
void call_DataPathReset();

// Call features.
void call_ResetCallFeatures();
void call_FeatureStateReset();  // the same reset
void call_ChangeTimer(uint16_t channel, uint32_t form);
uint8_t call_IsHeldChannel(uint16_t channel);

// PERS blocking condition (0 when not set).
uint8_t call_IsBlockingCondition();

struct CallRequestFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint32_t reselect_answer;        // call_ReselectChannel
  CallReselectDoneFn reselect_done;
  bool grant_on_start = true;      // call_StartHeadSession grants the head
  bool stop_ends = true;           // call_SessionStop ends the session at once
  bool selection_busy;
  uint32_t list_kind;
  uint32_t list_mode;
  bool channel_usable;
  bool direct_ok;
  bool call_pending;
  uint8_t blocking;
  uint8_t held_channel;
  uint16_t selected_entry = 0xFFFF;
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();
