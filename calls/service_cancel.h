// Service cancellation (CP task): the one owner of the Cancel Service Request
// exchange on a trunked control channel. A service the radio asked for (a
// voice call, a data channel or reconnect request, an emergency alarm) is
// withdrawn with inbound opcode 0x23, which the system answers with an
// Acknowledge (0x20) or Deny (0x27) Response whose service-type field is
// 0x23. On a conventional channel, or when nothing has to be sent, success
// is reported at once.
//
// One request is in progress at a time. Requests are posted by copy from any
// task; a request that arrives while another is in progress is answered
// CANCEL_BUSY at once and the first one continues. Each taken request gets
// exactly one completion call (on the CP task, with a pointer to the u32
// result), except an aborted one, which gets none. The completion must only
// post onward.
//
// The machine is a pointer to the current state's handler; a handler
// answers whether it took the event. The first event of any kind sets the
// machine up (timer, trunking event subscriber handle, trunking client) and
// is then handled as in SCR_IDLE; it never returns to SCR_UNINITIALISED.
//
// Response time-out: the u16 network field 0x1C813 (seconds) of the current
// network times 1000, in u32 (70 s is 70000 ms); 4000 ms when the network has
// no such field or it is 0. It is re-read when the network index changes.
//
// On a traffic channel (SENT_ON_TRAFFIC) a deny or time-out sends the request
// again without limit until the trunking client's notification or an abort;
// the re-sends are counted (ServiceCancelView::resends).
#pragma once

#include <cstddef>
#include <cstdint>

#include "trunking/isp_builders.h"  // ServiceTarget

enum : uint32_t {
  CANCEL_ACKNOWLEDGED = 0,  // acknowledged, or nothing had to be sent
  CANCEL_DENIED = 1,
  CANCEL_FAILED = 2,  // no answer, sender failure, control channel unavailable
  CANCEL_BUSY = 3,    // another cancellation is in progress: not taken
};

// Machine events.
enum : uint32_t {
  SCR_EV_NEW_REQUEST = 0,
  SCR_EV_NEW_REQUEST_ON_TRAFFIC = 1,
  SCR_EV_ACK = 2,
  SCR_EV_DENY = 3,
  SCR_EV_TIMEOUT = 4,  // also the sender's failure
  SCR_EV_CONTROL_READY = 5,
  SCR_EV_CONTROL_FAILED = 6,
  SCR_EV_TRUNKING_NOTIFY = 7,
  SCR_EV_ABORT = 8,
  SCR_EVENTS = 9,
};

// States (the handler the machine points at).
enum ScrState : uint32_t {
  SCR_UNINITIALISED = 0,
  SCR_IDLE = 1,
  WAIT_CHANNEL_FREE = 2,
  WAIT_CONTROL_CHANNEL = 3,
  WAIT_RESPONSE = 4,
  SENT_ON_TRAFFIC = 5,
  SCR_STATES = 6,
};

// Send modes.
enum : uint32_t {
  SCR_SEND_OPTION_SET = 0,    // send with the sender's option (response-expected) flag set
  SCR_SEND_OPTION_CLEAR = 1,  // send with it clear
  SCR_SEND_NOTHING = 2,       // report success once the control channel is reached
};

using ServiceCancelDoneFn = void (*)(const uint32_t* result);

// The request, copied by value at every hand-over: the argument of a
// deferred call to the CP task (core/msg.h DeferredCall), never a byte
// layout, so its completion stays a native call-back (36 bytes on the
// radio, whose pointers are 4 bytes).
struct ServiceCancelRequest {
  uint32_t serviceType;  // opcode of the service withdrawn; low 6 bits go on the air
  uint32_t reason;       // the reason byte (all users pass 0)
  ServiceTarget target;
  uint32_t sendMode;  // SCR_SEND_*
  ServiceCancelDoneFn completion;
};
static_assert(offsetof(ServiceCancelRequest, completion) == 32 &&
              sizeof(ServiceCancelRequest) == 32 + sizeof(ServiceCancelDoneFn));

// Service types the users withdraw.
enum : uint32_t {
  SCR_SERVICE_GROUP_VOICE = 0,
  SCR_SERVICE_UNIT_VOICE = 4,
  SCR_SERVICE_DATA_CHANNEL = 18,
  SCR_SERVICE_DATA_RECONNECT = 20,
  SCR_SERVICE_EMERGENCY_ALARM = 39,
};

constexpr uint32_t SCR_TIMEOUT_DEFAULT_MS = 4000;
constexpr uint32_t SCR_BUSY_RETEST_MS = 250;
constexpr uint32_t SCR_FIELD_TIMEOUT = 0x1C813;  // network, u16 seconds
constexpr uint32_t SCR_GROUP_CLASS = 27;         // class of the group/emergency cancellation
constexpr uint8_t SCR_OPCODE = 0x23;             // the service type the answers carry

// Log codes (log_Error aux words in brackets).
enum : uint32_t {
  SCR_LOG_NOT_TAKEN = 8300,  // an event the state does not take (state, event)
  SCR_LOG_TIMER = 8301,      // the timer could not be created (0, 0)
  SCR_LOG_HANDLE = 8302,     // no subscriber handle (0, 0)
  SCR_LOG_SUBSCRIBE = 8303,  // a subscription failed (event id, handle)
  SCR_LOG_CLIENT = 8304,     // no trunking client slot (slot, 0)
};

// Any task: posts a copy to the CP task.
void call_ServiceCancelPost(const ServiceCancelRequest* request);
// Any task: ends the current request without a completion when its service
// type is this one.
void call_ServiceCancelAbort(uint32_t serviceType);
// Any task: withdraws the affiliated talkgroup's group voice request
// (groupCall) and then, or only, the emergency alarm (emergencyPending != 0),
// each as a Cancel Service Request of class 27 outside the machine; done gets
// 0 after the last one, whatever its result (and at once when neither is
// asked). Returns emergencyPending.
uint16_t call_GroupEmergencyCancel(uint16_t emergencyPending, bool groupCall, ServiceCancelDoneFn done);

// Test support (CP task).
struct ServiceCancelView {
  ScrState state;
  ServiceCancelRequest current;
  uint32_t outstanding;  // sender handle, 0 none
  uint16_t subscriber;   // event bus handle, 0 none
  uint8_t client;        // trunking client slot
  uint32_t timeoutMs;
  uint16_t timeoutNetwork;
  uint32_t resends;      // re-sends on a traffic channel
  uint32_t groupHandle;  // sender handle of the group/emergency sequence
  uint8_t timerRunning;
};
ServiceCancelView call_ServiceCancelView();
// Puts the machine into a state with this current request (initialising it
// first when it is not yet).
void call_ServiceCancelTestSet(ScrState state, const ServiceCancelRequest& current, uint32_t outstanding);
// Runs one event through the current handler; true when it was taken.
bool call_ServiceCancelTestEvent(uint32_t event);
// Back to power-up: releases the handle, client and timer of a set-up
// machine first.
void call_ServiceCancelTestReset();
// The machine's two entries its users call (call_ServiceCancelPost,
// call_ServiceCancelAbort), as they reach them: at start-up the machine's
// own (call_ServiceCancelEntriesOwn: each posted to the CP task); a test of
// a user that plays the machine puts its own table here (null: the own
// again); the table in place before is returned.
struct ServiceCancelEntries {
  void (*post)(const ServiceCancelRequest* request);  // the request stays the caller's
  void (*abort)(uint32_t serviceType);
};
const ServiceCancelEntries* call_ServiceCancelEntriesOwn();
const ServiceCancelEntries* call_ServiceCancelEntriesTestSet(const ServiceCancelEntries* entries);
