// What the service request arbiter and the data request builders call of the
// data packet transmit path, the automatic status transfer, the outgoing call
// set-up session, the network service options and the session slot layer.
// Not on this branch yet: stand-ins with the final names (marked PLACEHOLDER)
// that record their calls in call_PendingFake and answer from it (the data
// path idle and accepting, no session layer busy, no channel secure, a data
// slot started).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_requests.h"

// Data packet transmit path.
void msg_DataPathReset();
bool msg_DataTransferCancel();
bool msg_DataTransferBusy();
void msg_DataTransferNoRepeat();
// True when the data path can carry a template transfer to the channel.
bool msg_DataPathAccepts(uint16_t channel);
// The data call activity: pushed for a class-1 request, its state (0 idle,
// 5 started, 2 handed over, 1 done, 3 cancelled, 7 failed, 6 closing after a
// yield), the arbiter's state changes, its report (0x1402 class 1) and reset.
void msg_DataCallPush(ServiceRequestRecord* request);
bool msg_DataCallBusy();
uint32_t msg_DataCallState();
void msg_DataCallSetState(uint32_t state);
void msg_DataCallReport();
void msg_DataCallReset();
// Automatic status transfer.
void call_StatusTransferInit();

// Outgoing call set-up session.
void call_OutgoingCallInit();
bool call_OutgoingCallCancel();
void call_OutgoingCallRepeatNow();
// Network service options: start-up, the load at a network change, the path
// flag of path event 1, and the data-request slot start.
void call_ServiceOptionsInit();
void call_LoadNetworkServiceOptions(uint16_t network);
void call_ServiceOptionsSetPathFlag();
using DataSlotStartedFn = void (*)(void* request, uint32_t value);
using DataSlotResultFn = void (*)(void* request, uint32_t value, uint32_t result, uint32_t code);
bool call_StartDataSlot(uint32_t type, void* request, DataSlotStartedFn startedFn, DataSlotResultFn resultFn,
                        uint8_t* slot);
// Session slot layer and session objects.
bool call_IsSessionNotIdle();
uint32_t call_IsSecureChannel(uint16_t channel);  // bit 0: secure
bool call_SessionSlotAddressCheck(uint16_t channel);
void call_SessionSlotEndCurrent();

// PERS services: the exclusive-mode indications.
void pers_SetExclusiveIndications(uint32_t on);

struct PendingFake {
  std::vector<std::string> calls;  // "name args" in call order (queries not recorded)
  std::vector<std::string>* log;
  bool transfer_busy;
  bool transfer_cancel;            // msg_DataTransferCancel's answer
  bool path_refuses;               // msg_DataPathAccepts answers false
  uint32_t data_call_state;
  bool session_not_idle;
  uint32_t secure;
  bool address_refused;            // call_SessionSlotAddressCheck answers false
  bool data_slot_refused;
  uint8_t data_slot = 1;
  DataSlotStartedFn slot_started;  // the last data slot's call-backs
  DataSlotResultFn slot_result;
  void* slot_request;
};
PendingFake* call_PendingFake();
void call_PendingTestReset();
