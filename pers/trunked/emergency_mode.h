// Emergency mode and the radio's emergency flag.
//
// The emergency flag is the P25 emergency service option of the whole radio:
// each change is sent to the CP task (0x1860), which keeps it in the shared
// radio state; the inbound requests, the session commands and the group call
// read it here. Three drivers set it: the user's toggle (allowed per network
// by field 0x1C809), the emergency alarm cycle (pers/trunked/alarm_cycle.h)
// for the length of each cycle, and emergency mode below.
//
// Emergency mode is started and stopped by the emergency procedure
// (calls/emergency/). While it runs the scan's arbiter priority is raised
// (24), trunking event 42018 for the selected talkgroup cancels a busy
// emergency procedure, and an arm asks the arbiter's service table (service
// 0) whether the radio may proceed: value 2 (nobody took the request) lets
// the transmit step proceed, value 5 is retried every 200 ms while the
// 10000 ms window runs, anything else aborts the transmit step.
//
// States: 0 idle, 1 started, 2 armed (a request is due), 3 request
// outstanding, 4 may proceed, 5 failed.
//
// Messages (after the TaskMessage head {size, id, kind 0}; integers
// big-endian):
//   0x1860 to the CP task, 12 bytes: byte 8 the flag, 9-11 zero.
//   0x1C8A to the PERS task, 16 bytes (the toggle's reply): bytes 8-11
//     {requester node, requester port, local node, 2}, byte 12 the toggle,
//     byte 13 the caller's argument, bytes 14-15 zero.
//     Example: toggle on, argument 1, requester node 8 port 3, local node 8:
//       bytes 8..15 = 08 03 08 02 01 01 00 00
//   0x1C88 to the PERS task, 16 bytes (cancel on a group event): bytes 8-11
//     {local node, 0, local node, 0}, u32 2 at 12.
// All three (and the alarm cycle's 0x1C72) go out through
// pers_EmergencyModeSend, whose test tap sees them.
//
// PERS task only. The window, retry, event-42018 and arbiter call-backs post
// to it; the window and retry expiries carry their timers' start counts, so
// one posted before a stop or a new start is dropped.
#pragma once

#include <cstdint>

#include "calls/arbiter/activity_arbiter.h"
#include "core/msg.h"
#include "core/msg_forms.h"
#include "cp/upcalls.h"
#include "trunking/unit_services_send.h"

constexpr uint16_t PERS_MSG_EMERGENCY_FLAG = 0x1860;
constexpr uint16_t PERS_MSG_EMERGENCY_TOGGLE_REPLY = 0x1C8A;
// The toggle's reply in the addressed form (core/msg_forms.h): one definition
// for the builder here and the heads' call alerts that read it.
constexpr uint16_t PERS_TOGGLE_REPLY_BYTES = 16;
constexpr uint32_t PERS_TOGGLE_REPLY_AT_TOGGLE = 12;  // u8
constexpr uint32_t PERS_TOGGLE_REPLY_AT_ARG = 13;     // u8
static_assert(PERS_TOGGLE_REPLY_AT_TOGGLE == MSG_ADDRESSED_AT_BODY && PERS_TOGGLE_REPLY_AT_ARG + 3 == PERS_TOGGLE_REPLY_BYTES);
constexpr uint32_t EMERGENCY_MODE_WINDOW_MS = 10000;
constexpr uint32_t EMERGENCY_MODE_RETRY_MS = 200;
constexpr uint32_t EMERGENCY_MODE_GROUP_EVENT = 42018;
constexpr uint32_t EMERGENCY_MODE_SERVICE = 0;  // the arbiter service (slot) it requests
constexpr uint32_t EMERGENCY_MODE_SCAN_BOOST = 1;

enum : uint32_t {
  EMERGENCY_MODE_IDLE = 0,
  EMERGENCY_MODE_STARTED = 1,
  EMERGENCY_MODE_ARMED = 2,
  EMERGENCY_MODE_REQUESTED = 3,
  EMERGENCY_MODE_PROCEED = 4,
  EMERGENCY_MODE_FAILED = 5,
};

enum : uint32_t {
  PERS_LOG_EMERGENCY_SUBSCRIBE = 6420,  // the event bus refused a subscription (event id, handle)
};

// The flag: 0x1860 to the CP task, stored; on: alert condition 8 cleared and
// the unit services' group override applied; off: the override removed.
void pers_SetEmergencyFlag(uint8_t flag);
uint8_t pers_GetEmergencyToggle();
// action 0 toggle off, 1 on, 2 inverted, other left. The flag becomes the
// toggle AND field 0x1C809 of the current network (unit service 6 requested
// when on); the reply 0x1C8A goes to the requester. Stops the radio when
// codeplug instance 1 is not open.
void pers_EmergencyToggle(uint32_t action, uint8_t arg, uint8_t node, uint8_t port);
// An EmergencyIntent 0x1C88 with action 5 (toggle on) or 6 (off), from the
// location reporting mode's dispatch; the message stays the caller's.
void pers_EmergencyToggleRequest(TaskMessage* m);

// The completion of the service request (service 0, tag 1) that the
// arbiter calls: posts the result step.
void pers_EmergencyModeServiceResult(const ServiceResult* result);

// The emergency procedure's calls.
void pers_EmergencyModeStart();
void pers_EmergencyModeArm();
void pers_EmergencyModeWithdraw();
void pers_EmergencyModeStop();

// Sends a copy of m to the task (the one way out of this module and the
// alarm cycle), after its send notice.
void pers_EmergencyModeSend(uint32_t task, const TaskMessage* m);

// The one way this module and the alarm cycle request trunked unit service 6,
// through the service 6 hook.
void pers_EmergencyRequestService6(bool awaitGroup, bool sendLocation, UnitResultFn fn);

// The service 6 hook: at start-up trk_RequestServiceType6; a test that
// answers the request itself puts its own here (null: the trunked request
// again). The send notice: at start-up the module's own, which does nothing;
// a test that watches the messages puts its own here (null: the own again).
// Each returns the one in place before; the module's test reset keeps both.
using PersService6Fn = void (*)(bool awaitGroup, bool sendLocation, UnitResultFn fn);
PersService6Fn pers_EmergencyService6TestSet(PersService6Fn fn);
using PersEmergencySendNoticeFn = void (*)(uint32_t task, const TaskMessage* m);
PersEmergencySendNoticeFn pers_EmergencyModeSendNoticeTestSet(PersEmergencySendNoticeFn fn);

// Tests.
struct EmergencyModeView {
  uint32_t state;
  uint16_t handle;       // the event-42018 subscription's handle, 0 none
  bool window_exists;
  bool window_running;
  bool retry_exists;
  uint32_t stale_expiries;  // window and retry expiries dropped
};
EmergencyModeView pers_EmergencyModeTestView();
// Sets the stored flag alone (no message, no override), for the flag's readers.
void pers_EmergencyModeTestSetFlag(uint8_t flag);
// Flag, toggle and state cleared, the timers and handle forgotten (run
// before the heap and the event bus are reset under them); the taps kept.
void pers_EmergencyModeTestReset();
