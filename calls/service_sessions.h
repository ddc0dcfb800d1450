// Service sessions, list member requests and the channel service start:
// requests that arrive as PERS messages and use the session table of the
// call request manager without a call request.
//
// - The priority-6 service session (0x283F opens it, 0x2840 closes it): its
//   grant or resumption is reported as 0x2C03; `serviceBusy` is set while it
//   waits or is suspended, and a second open meanwhile is ignored.
// - The priority-7 service session (0x1C7E with word 12 = 1): opened and
//   closed with the programmable indicator 43 (0 opened, 1 closed).
// - The list member request (0x1CAC, and the trunked scan request of the
//   channel selection): checked here, then handed to the scan layer, whose
//   answer is reported as 0x1CAD; 100 ms after the request a trunked list in
//   service is changed again (rechange 1).
// - The service requests of the call services (the programmable actions and
//   the alert slots start them): a priority-8 service session on the
//   channel; at its grant the completion gets {kind 0, code 0, node, port}
//   and the session is closed; a refusal or an end before the grant gives
//   {kind 1, the reason code of the call request manager}. A channel that is
//   not a zone-channel entry of the codeplug is refused at once.
// - The list capability report (0x1D4E): 0x1CAF.
// - The channel service start of a zone-channel entry or channel record.
// - The on/off toggle of the network context (0 off, 1 turning on, 2 on,
//   3 turning off) whose on state the held-channel test reads.
// - Whether the last selected entry's channel is affiliated (codeplug array
//   0x10527).
//
// Lists and entries named by a requester are checked against their table's
// record count before any codeplug read: a list at or beyond the list count
// is not editable (0x1CAC answers 13, 0x1D4E reports nothing editable), and
// a 0x283F channel that is not a valid zone-channel entry is refused (kind 1
// with the reason code of 2). A requester never reaches a fatal stop.
//
// Messages to the PERS task (big-endian; bytes 0-7 the task message head):
//   0x2C03 service session granted, 20 bytes (sys_SendCopy)
//     OFFSET SIZE FIELD
//     8      1    requester node
//     9      1    requester port
//     12     2    address (the session summary's; 0 without a summary)
//     16     4    session handle
//     e.g. node 6, port 1, address 0x0102, handle 2:
//       00 14 2C 03 00 00 00 00 06 01 00 00 01 02 00 00 00 00 00 02
//   0x1CAD list member result, 24 bytes (heap message, kind 0x7E)
//     8      1    requester node
//     9      1    requester port
//     10     1    this radio's node
//     11     1    this radio's port
//     12     2    list
//     16     4    result (8 another list pending, 9 no such entry, 13 not
//                 editable, 14 trunked entry for a list not usable, 15
//                 already a member; else the scan layer's answer)
//     20     4    the request's word
//   0x1CAF list capability, 24 bytes (heap message, kind 0x7E)
//     8..11       requester node, port, this radio's node, port
//     12     2    list
//     14     1    editable (instance 1 open, array 0x11024 holds one
//                 non-zero element)
//     15     1    editable and mode (0x11006) is not 2
//     16     1    editable and the member count is below the limit (0x1102C)
//     17     1    editable and the member count is above the minimum (1 for
//                 modes 1-3 with flag 0x1100C, else 2)
//     18, 19 1    editable and 0x11007 / 0x11008 equal 3
//     20     1    editable and 0x1100A is 0
//     21     1    the request's value byte
//
// PERS task only; the scan layer's answer, the toggle's answer and the
// member timer's expiry are posted to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint32_t CALL_SERVICE6_PRIORITY = 6;
constexpr uint32_t CALL_SERVICE_REQUEST_PRIORITY = 8;
constexpr uint32_t CALL_SERVICE7_PRIORITY = 7;
constexpr uint32_t CALL_SERVICE7_INDICATOR = 43;  // value 0 opened, 1 closed
constexpr uint32_t CALL_MEMBER_TIMER_MS = 100;

enum : uint16_t {
  CALL_MSG_SERVICE_GRANTED = MSG_ID_SERVICE_GRANTED,
  CALL_MSG_MEMBER_RESULT = MSG_ID_LIST_MEMBER_RESULT,
  CALL_MSG_LIST_CAPABILITY = 0x1CAF,
};
constexpr uint32_t CALL_SERVICE_GRANTED_BYTES = 20;
constexpr uint32_t CALL_MEMBER_RESULT_BYTES = 24;
constexpr uint32_t CALL_LIST_CAPABILITY_BYTES = 24;

// Results of a list member request found before the scan layer is asked.
enum : uint32_t {
  CALL_MEMBER_OTHER_PENDING = 8,
  CALL_MEMBER_NO_ENTRY = 9,
  CALL_MEMBER_NOT_EDITABLE = 13,
  CALL_MEMBER_TRUNKED = 14,
  CALL_MEMBER_PRESENT = 15,
};

enum : uint32_t {
  CALL_TOGGLE_OFF = 0,
  CALL_TOGGLE_TURNING_ON = 1,
  CALL_TOGGLE_ON = 2,
  CALL_TOGGLE_TURNING_OFF = 3,
};

enum : uint32_t {
  CALL_LOG_MEMBER_STATE = 242,      // a member request or answer out of turn (request state, list)
  CALL_LOG_MEMBER_RING = 357,       // the list's member ring head unreadable (list, 0)
  CALL_LOG_TOGGLE = 479,            // a toggle request or answer out of turn (state, request or answer)
  CALL_LOG_AFFILIATED_READ = 660,   // array 0x10527 of the last selected entry unreadable (entry, count)
};

// Encoders (out holds the whole message; the head is filled too, kind 0).
void call_EncodeServiceGranted(uint8_t out[CALL_SERVICE_GRANTED_BYTES], uint8_t node, uint8_t port,
                               uint16_t address, uint32_t handle);
void call_EncodeMemberResult(uint8_t out[CALL_MEMBER_RESULT_BYTES], uint8_t node, uint8_t port, uint16_t list,
                             uint32_t result, uint32_t word);
// flags: the bytes +14 to +20 in order.
void call_EncodeListCapability(uint8_t out[CALL_LIST_CAPABILITY_BYTES], uint8_t node, uint8_t port, uint16_t list,
                               const uint8_t flags[7], uint8_t value);

// Priority-6 service session: 0x283F (messages/pers.h: byte node +8, byte
// port +9, u32 the entry +12) and 0x2840 (byte node +8, byte port +9, u16
// handle +12).
void call_OnMsg283F(TaskMessage* m);
void call_OnMsg2840(TaskMessage* m);
// Priority-7 service session: 0x1C7E with word 12 = 1, opened when the u16
// at +16 is non-zero, else closed.
void call_OnMsg1C7E(bool open, uint8_t node, uint8_t port);
// The priority-7 session's handle (5: none).
uint32_t call_GetServiceHandle();

// The 20-byte result record a service request ends with: 0 kind, 4 code,
// 8 the requester's node, 9 its port.
struct CallServiceRecord {
  uint32_t kind;
  uint32_t code;
  uint8_t node;
  uint8_t port;
  uint8_t unused[10];
};
static_assert(sizeof(CallServiceRecord) == 20);

// A service request's completion: (record, kind, code). The record is the
// caller's for the call only.
using CallServiceDone = void (*)(const CallServiceRecord* record, uint32_t kind, uint32_t code);

// Service requests of the call services on a channel (the value, and the
// direct requests' a and b, are the requester's and not used by the
// session). B answers 0 without starting when the channel has no network or
// its subtype is 6, else 1.
void call_ServiceRequestA(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value);
uint32_t call_ServiceRequestB(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value);
void call_ServiceRequestC(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value);
void call_ServiceRequestD(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b);
void call_ServiceRequestE(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b);

// List member request: lookup set finds the entry of number in the list's
// zone; otherwise number is the member entry itself.
void call_RequestListMember(uint16_t list, uint16_t number, uint32_t word, uint8_t node, uint8_t port,
                            uint8_t lookup);
void call_OnMsg1CAC(uint16_t list, uint16_t number, uint32_t word, uint8_t node, uint8_t port, uint8_t lookup);
// The scan layer's answer to the member add, on the PERS task.
void call_OnListMemberAnswer(uint32_t result);

// List capability report (0x1D4E; also the end of list updates of kinds 19
// and 28).
void call_ReportListCapability(uint16_t list, uint8_t node, uint8_t port, uint8_t value);
void call_OnMsg1D4E(uint16_t list, uint8_t node, uint8_t port, uint8_t value);

// Channel service start. With doSelect, selectEntry becomes the selected
// channel and the service of entry's channel record starts; without it
// nothing happens. Instance 1 closed is fatal.
void call_StartEntryService(uint16_t entry, uint16_t selectEntry, uint8_t doSelect);
// The status report (0x1C84) and the CP service request of the channel
// record's network; a channel without a network starts nothing.
void call_StartChannelService(uint16_t channel, uint32_t value);

// Toggle of the network context.
void call_RequestToggleOn();
void call_RequestToggleOff();
// The network context's answer (0 success), on the PERS task.
void call_OnToggleAnswer(uint32_t answer);
uint32_t call_GetToggleState();

// Codeplug array 0x10527 of the last selected entry; 0 (logged) when it
// cannot be read.
uint8_t call_IsAddressAffiliated();

// Test support: the sessions' flags, the member request (its timer deleted)
// and the toggle back to power-up.
void call_ServiceSessionsTestReset();
