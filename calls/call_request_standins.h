// What the call request manager and the activity stack call of the session
// state machine, the call pending state, the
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
  bool call_pending;
  uint8_t blocking;
  uint8_t held_channel;
  uint16_t alternate_list = 0xFFFF;  // call_GetAlternateList (0xFFFF: none stored)
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();
