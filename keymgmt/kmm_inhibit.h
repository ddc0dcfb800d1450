// Radio inhibit and uninhibit over key management: message 160 carries an
// extended function block; the radio takes operand 127 (inhibit) and 126
// (uninhibit), each only while the current network's codeplug permits it
// (fields 0x1C830 and 0x1C831, one u16 element each), and answers with
// message 161. An accepted function is carried out later by trunking's
// extended function handler: an inhibit when the engine returns to idle, an
// uninhibit in a deferred call posted then or, on transport kind 3, when
// packet data falls back to standby.
//
// Command body of message 160 (12 octets, big-endian fields):
//   OCTET  FIELD
//   0-2    not interpreted; echoed
//   3      operand: 126 uninhibit, 127 inhibit, others refused
//   4-6    argument (the requester's unit); echoed, handed to trunking
//   7-9    target unit, handed to trunking (which checks it is this radio)
//   10-11  not interpreted
// Response body of message 161: refused, the octet 01; accepted, 13 octets:
//   00, octets 0-2, FF (127) or FE (126), the unit in use (3 octets, from
//   the shared state snapshot), octets 4-6, 00 00.
// Example: command 24 00 00 7F 12 34 56 AB CD EF 00 00 with unit 0x000123 in
// use is answered 00 24 00 00 FF 00 01 23 12 34 56 00 00.
//
// The event handed to trunking (trk_ExtFunctionPost): a zeroed 92-byte
// TrkEvent with id 36 (u32 at +0), the target at +8 (u32), the operand at
// +36 (u32), the argument at +40 (u32; the requester's System +52 and WACN
// +56 stay 0) and the key-management flag 1 at +46.
//
// An accepted function acts on its own copy of the command, taken when it
// was accepted: a later message 160 (refused ones too) overwrites the last
// command but not a pending function's octets.
//
// PERS task, except kmm_ExtFunctionLoadPermissions (wherever trunking loads
// the channel context; it stores two bytes, whole on this CPU) and
// kmm_UninhibitSchedule (any task; it only posts).
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"

constexpr uint8_t EXTFN_RADIO_UNINHIBIT = 126;
constexpr uint8_t EXTFN_RADIO_INHIBIT = 127;
constexpr uint32_t KMM_EXTFN_COMMAND_OCTETS = 12;
constexpr uint32_t KMM_EXTFN_EVENT_ID = 36;
constexpr uint32_t KMM_FIELD_INHIBIT_PERMITTED = 0x1C830;
constexpr uint32_t KMM_FIELD_UNINHIBIT_PERMITTED = 0x1C831;

enum : uint32_t {
  KMM_LOG_EXTFN_READ = 14230,   // a command octet missing, or no received stream
  KMM_LOG_EXTFN_WRITE = 14231,  // a response octet not written, or no response stream
};

// The handler of received message 160 (the response header is written).
void kmm_RespondExtFunction();
void kmm_ExtFunctionRefuse();
// Hands the event of the function pending in `command` (12 octets) to trunking.
void kmm_ExtFunctionExecute(const uint8_t* command);
// At the end of every exchange: a pending inhibit is carried out.
void kmm_InhibitRunPending();
// Posts kmm_UninhibitRunPending to the PERS task.
void kmm_UninhibitSchedule();
void kmm_UninhibitRunPending();
// Packet data fell back to standby: a pending uninhibit goes on.
void kmm_PacketDataStandbyNotify();
// Refreshes the two permission flags from the current network's record.
void kmm_ExtFunctionLoadPermissions();

// Test support.
struct KmmExtFunctionView {
  uint8_t inhibitPending;
  uint8_t uninhibitPending;
  uint8_t inhibitPermitted;
  uint8_t uninhibitPermitted;
  uint8_t lastCommand[KMM_EXTFN_COMMAND_OCTETS];
  uint32_t schedules;  // kmm_UninhibitSchedule calls
};
KmmExtFunctionView kmm_ExtFunctionTestView();
void kmm_ExtFunctionTestSetPermitted(uint8_t inhibit, uint8_t uninhibit);
// The event notice, told every event handed to trunking before it is
// posted. At start-up it is the module's own, which does nothing; a test that
// watches the events puts its own here (null: the own again); the notice in
// place before is returned.
using KmmExtFunctionNoticeFn = void (*)(const TrkEvent* e);
KmmExtFunctionNoticeFn kmm_ExtFunctionNoticeOwn();
KmmExtFunctionNoticeFn kmm_ExtFunctionNoticeTestSet(KmmExtFunctionNoticeFn notice);
void kmm_ExtFunctionTestReset();
