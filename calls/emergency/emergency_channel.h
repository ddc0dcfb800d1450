// The emergency channel step, the first step of an emergency: it works out
// the report channel (possibly the network's emergency profile channel),
// asks the CP task for the channel, waits for the trunking service, may hold
// the current selection and wait for a location report, then opens a call
// activity of type 31 on the report channel. When the activity starts it
// loads the emergency profile into the EmergencyRecord and posts 0x1414
// (channel ready); when it cannot go on it raises EmergencyMachine event 4.
//
// States: 0 idle, 1 waiting for the trunking service (2500 ms), 2 selecting,
// 3 waiting for the CP channel request, 4 CP ready, 5 trunking wait (600 ms,
// step timer 630 ms), 6 selection being held, 7 location step (1100 ms), 8
// trunking client registered, 9 activity pushed (6000 ms), 10 profile loaded,
// 11 activity started, 12 failed.
//
// Messages sent (fields big-endian):
//   0x1C87  16, PERS, to the requester: 8 requester node, 9 port, 10 own
//           node, 11 own port, u32 at 12: 1 for kind 1, else 0
//   0x1414  8, PERS, head only: channel ready
//   0x1419  8, PERS, head only: the activity was refused
//   0x141A  20, PERS: u32 0 at 4, u32 report channel at 8, u32 requester
//           node at 12, u32 requester port at 16
//   0x141B  16, PERS: u32 EMERGENCY_WAIT_ACTIVITY at 8, byte set at 12
//   0x1802  12, CP: byte 8 on (1), byte 9 1 for kind 0
//   0x182E  16, CP: u32 mode 15 at 8, u32 on 1 at 12
//
// The activity handle (16 bytes, from the system heap at each push; the
// stack frees it, the operations having no release slot): u16 channel at 0,
// u32 requester node at 8, u32 requester port at 12.
//
// The step timer's expiry and every call-back of another service are posted
// to the PERS task; the timer carries a start counter, so an expiry posted
// before a later start or stop is dropped.
//
// A stop asked in states 6-8 (the step is waiting for another service) is
// kept and run when the step reaches its ready action or fails, so the
// teardown always hears the channel step stopped.
//
// PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

// The layouts: messages/uimmi_engine.h, messages/pers.h, messages/cp.h.
constexpr uint16_t EMERGENCY_MSG_STARTED = MSG_ID_EMERGENCY_STARTED;
constexpr uint16_t EMERGENCY_MSG_READY = MSG_ID_EMERGENCY_CHANNEL_READY;
constexpr uint16_t EMERGENCY_MSG_REFUSED = MSG_ID_EMERGENCY_CHANNEL_REFUSED;
constexpr uint16_t EMERGENCY_MSG_GRANTED = MSG_ID_EMERGENCY_GRANTED;
constexpr uint16_t EMERGENCY_CP_MSG_FLAGS = MSG_ID_EMERGENCY_FLAGS;
constexpr uint16_t EMERGENCY_CP_MSG_MODE = MSG_ID_HW_FLAGS_INHIBIT;
constexpr uint32_t EMERGENCY_ACTIVITY_TYPE = 31;

// Step timer periods (ms).
constexpr uint32_t EMERGENCY_SERVICE_WAIT_MS = 2500;
constexpr uint32_t EMERGENCY_TRUNK_WAIT_MS = 600;
constexpr uint32_t EMERGENCY_TRUNK_TIMER_MS = 630;
constexpr uint32_t EMERGENCY_LOCATION_MS = 1100;
constexpr uint32_t EMERGENCY_ACTIVITY_MS = 6000;

enum : uint32_t {
  EMERGENCY_LOG_CH_EXPIRY = 2210,    // an expiry in a state that has none (state, 0)
  EMERGENCY_LOG_CH_DEFERRED = 2211,  // the deferred call-back in another state (state, 0)
  EMERGENCY_LOG_CH_SERVICE = 2212,   // the 2500 ms wait for the trunking service ran out (state, 0)
  EMERGENCY_LOG_CH_GRANTED = 2213,   // 0x141A outside state 9 (state, 0)
};

// Fatal stops (info1, info2).
constexpr uint32_t EMERGENCY_FATAL_CH_START = 0x2210;  // a start in a busy state (state)
constexpr uint32_t EMERGENCY_FATAL_CH_READY = 0x2211;  // the ready action outside 2 and 11 (state)
constexpr uint32_t EMERGENCY_FATAL_CH_WAIT = 0x2212;   // the trunking wait's timer ran out (state)

// One field of codeplug instance 1 as the emergency steps read it: a record
// beyond the field's table (a profile of 0xFFFF) reads 0; stops the radio
// when the instance is not open.
uint32_t call_EmergencyField(uint32_t id, uint16_t record, uint32_t bits);
// Writes the report channel and returns the network's emergency bit 0x11509.
bool call_GetReportChannel(uint16_t* channel);
// Zone-channel entry -> channel (0x10701) -> network (0x10518) -> 0x11509.
bool call_NetworkEmergencyUsable(uint16_t entry);
// The report channel, or the trunking context's channel when there is none,
// written; whether its network has 0x11509.
bool call_EmergencyReportChannelUsable(uint16_t* channel);

void call_EmergencyChannelStart();
void call_EmergencyChannelStop();
// The CP answered the channel request (0x0C0D) or the call request manager
// has the slot: in state 3, go on to the trunking wait.
void call_EmergencyChannelSlotReady();
// The held selection was taken: in state 6, the location step.
void call_EmergencyChannelResume();
void call_OnRequest1414();           // EmergencyMachine event 3
void call_OnRequest1419();           // the activity was refused: in state 9, fail
void call_OnRequest141A(TaskMessage* m);
bool call_EmergencyChannelInLocation();  // state 7

// The state without running the stop (call_EmergencyStart).
void call_EmergencyChannelReset();
uint32_t call_EmergencyChannelState();

// Test support: the step's state set directly (the stop's and the ready
// action's tables), expiries dropped as stale, and a fresh step.
void call_EmergencyChannelTestSetState(uint32_t state);
uint32_t call_EmergencyChannelStaleExpiries();
// The type-31 activity's operations, as the stack calls them.
struct CallActivityOps;
const CallActivityOps* call_EmergencyActivityOps();
void call_EmergencyChannelTestReset();
