// The trunked telephone interconnect call: the outgoing call with its dialled
// digits (dial request), the incoming call (answer request, answer responses
// wait 34, proceed 32 and deny 33), the voice channel grant and its update,
// the queued and deny responses, the traffic channel request, the release
// through the call feature machine and the end of the call. It is activity
// kind 2 of the trunked activity rows.
//
// States: 0 idle, 1 ringing, 2 answering, 3 dialling, 4 traffic channel
// requested, 5 connected, 6 releasing, 7 refusing, 8 grant seen while idle.
// The state timer runs 15000, 20000 and 15000 ms in states 1, 2, 3 and
// 500 ms in state 8; the retry timer only after a queued response. Each
// state entry ends by stopping both timers, starting the state's one and
// posting the deferred steps (the requester check, which runs once more
// after the next entry). Both timers' expiries carry their start count: one
// queued before a state change is dropped.
//
// Everything from elsewhere reaches the PERS task as a deferred call: the
// adapters of cp/netscan/interconnect_helpers.h deliver the request
// completions (pers_PhoneServiceResult), the call feature completion
// (pers_PhoneWord), handle A's events 8, 33 and 39 (pers_PhoneEventA), the
// answer request 10 (pers_PhoneEventB), the grant update 9
// (pers_PhoneEventC), the traffic channel status and the client's ended
// operation.
//
// DialRecord (the content of the row's 36-byte ActivityRequest for kind 2):
// u8 count, then up to 34 digit codes (0-9, 10 "*", 11 "#", 14 "P", 15 end;
// others a blank). A count above 34 is taken as 34.
//
// Trunking event fields read (offsets into the 92-byte event, big-endian):
//   answer request (10): 46-55 one digit code a byte
//   grants (8, 9): 36 channel T (u16, u16); 40 channel R; 57 explicit
//   queued (33) and deny (39): 36 service type; 37 reason; 44 queue time (s)
//
// PERS task only.
#pragma once

#include <cstdint>

#include "pers/trunked/activity_rows.h"  // ActivityRequest, ActivityCallbackFn, ServiceSlot
#include "trunking/trk_event.h"
#include "trunking/trk_traffic_clients.h"

constexpr uint32_t PHONE_DIGITS = 34;
constexpr uint32_t PHONE_SHOWN_DIGITS = 14;  // shown of a number of 15 digits or more
constexpr uint32_t PHONE_NAME_CHARS = 45;
constexpr uint32_t PHONE_RESULT_BYTES = 8;   // {u32 handle, u32 value}, host order

struct DialRecord {
  uint8_t count;
  uint8_t digits[PHONE_DIGITS];
  uint8_t spare;
};
static_assert(sizeof(DialRecord) == 36);

enum : uint32_t {
  PHONE_IDLE = 0,
  PHONE_RINGING = 1,
  PHONE_ANSWERING = 2,
  PHONE_DIALLING = 3,
  PHONE_CHANNEL = 4,
  PHONE_CONNECTED = 5,
  PHONE_RELEASING = 6,
  PHONE_REFUSING = 7,
  PHONE_GRANT_IDLE = 8,
  PHONE_STATES = 9,
};

// Log codes (aux words in brackets).
enum : uint32_t {
  PERS_LOG_PHONE_INPUT = 6490,      // an input in a state that does not expect it (state, what)
  PERS_LOG_PHONE_FEATURE = 6491,    // the call feature request answered 3 (value, state)
  PERS_LOG_PHONE_CLAIM = 6492,      // the indication slot could not be claimed (state, 0)
  PERS_LOG_PHONE_SUBSCRIBE = 6493,  // the event bus refused a subscription (event id, handle)
};
// What PERS_LOG_PHONE_INPUT names.
enum : uint32_t {
  PHONE_INPUT_START = 1,
  PHONE_INPUT_ANSWER_REQUEST = 2,
  PHONE_INPUT_DENY = 3,
  PHONE_INPUT_CHANNEL_STATUS = 4,
  PHONE_INPUT_CHANNEL_ENDED = 5,
};

// Fatal codes (info1, info2).
enum : uint32_t {
  PERS_FATAL_PHONE_DEFERRED = 0x7BB8,  // a fifth deferred step (state, 0)
  PERS_FATAL_PHONE_OBSERVER = 0x7BB9,  // a requester without call-back (slot, state)
};

// The row's entries.
uint32_t pers_PhoneInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming, uint32_t kind);
uint32_t pers_PhoneStart(const ActivityRequest* request);
void pers_PhoneStop(uint32_t abort);  // the flag is not used
void pers_PhoneAux();
void pers_PhoneSlotHandover(const ServiceSlot* slot, uint32_t take);
void pers_PhoneConnected(uint32_t incoming);
// A further dial request while a call is up (the trunking side's overdial).
void pers_PhoneOverdial(const DialRecord* record);

// The handlers the posting adapters deliver to (PERS task).
void pers_PhoneServiceResult(const uint8_t* result);  // PHONE_RESULT_BYTES
void pers_PhoneWord(uint32_t word);
void pers_PhoneEventA(const TrkEvent* event);
void pers_PhoneEventB(const TrkEvent* event);
void pers_PhoneEventC(const TrkEvent* event);
void pers_PhoneChannelStatus(const TrafficStatus* status);
void pers_PhoneChannelEnded(uint8_t released);
// The channel context's load: trunking's interconnect time re-read.
void pers_InterconnectReread();

// For tests: the state as it stands, a fresh machine, the timers' expiries
// as they post (carrying the current start count).
struct PhoneView {
  uint32_t state;
  DialRecord dial;
  uint8_t fullCount;
  char digitsText[16];
  char callerName[PHONE_NAME_CHARS + 1];
  uint32_t pendingService;
  uint32_t callType;
  uint32_t lastFeature;
  uint8_t dialFlag;
  uint8_t queued;
  uint8_t attached;
  uint8_t channelRequested;
  uint32_t observers;
  bool stateTimerRunning;
  uint32_t stateTimerMs;
  bool retryTimerRunning;
  uint32_t retryTimerMs;
  uint32_t staleExpiries;
  uint32_t interconnectTimeMs;
};
PhoneView pers_PhoneTestView();
void pers_PhoneTestReset();
void pers_PhoneTestStateTimeoutPost();
void pers_PhoneTestRetryPost();
