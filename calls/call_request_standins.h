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

#include "calls/call_pending.h"     // call_IsCallPending, built
#include "calls/session_machine.h"  // the session state machine, built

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
// The rest of the selection record the session machine and the selection
// persistence use (answers from the fake's sel_ fields).
void call_ClearSelectionBusy();
void call_ClearSelectionHeld();
uint32_t call_GetSelectionHandle();
bool call_IsListUsableCached(uint16_t list);
bool call_IsTrunkBusy();
uint16_t call_GetTrunkList();
bool call_IsHeldPending();
void call_SetCurrentChannel(uint16_t channel);
void call_SetSelectedChannel(uint16_t address);
void call_RefreshSavedAddress();
void call_OnFirstActivation();
// PERS message 0x2C1D: the stored alternate list to (node, port).
void call_SendAlternateList(uint16_t list, uint8_t node, uint8_t port);

// Service request arbiter, data path.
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
  bool selection_busy;
  uint32_t list_kind;
  uint32_t list_mode;
  bool channel_usable;
  bool direct_ok;
  uint8_t blocking;
  uint8_t held_channel;
  uint16_t selected_entry = 0xFFFF;
  uint32_t sel_handle = 5;
  bool sel_list_usable;
  bool sel_trunk_busy;
  uint16_t sel_trunk_list = 0xFFFF;
  bool sel_held_pending;
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();
