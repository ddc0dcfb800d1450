// The trunked group call activity: activity kind 0 of the PERS activity
// layer on a P25 trunked system. It follows the group voice grants the radio
// should join, weighs competing talkgroups by priority, makes the group
// voice service request when a requester asks to talk, waits for the
// system's answer, stays on the channel through the hang time and ends the
// call, reporting each step to the activity layer (done, status and request
// information call-backs) and to up to three requesters. During a network
// scan it asks the scan's talkgroup tests (cp/netscan/net_scan_queries.h)
// and lands the scan on the talkgroup it follows.
//
// States: 0 idle, 1 armed, 2 armed and accepted by the call services'
// feature, 3 service request sent, 4 waiting for the grant, 5 on the traffic
// channel, 6 client request sent (follow), 7 client request sent (talk),
// 8 channel check, 9 hang time, 10 waiting for the network, 11 ending,
// 12 second request. A state above 12 is fatal where it is met.
//
// Every entry from elsewhere (trunking's events, report events, the client's
// response and report, the service request result, the feature module's
// answer and result, the state timer made at activation) posts a copy of its
// argument to the PERS task (trunking's 92-byte events whole) and runs
// there; the call-backs handed to trunking and to the call services are
// those posting adapters. Requesters' call-backs and the activity layer's
// call-backs are called on the PERS task.
//
// Trunking event payloads read here (big-endian, offsets from the start of
// the 92-byte event; the common part is trunking/trk_event.h's):
//   grants (0, 2, 3, 77, 0x9048, 0x9002, 0x9003):
//     36 u32 source unit; 52/54/56 u16 talkgroup of entries 1..3;
//     58/66/84 4-byte channel record of entries 1..3 (the channel word) and
//     62/70/88 the second channel record (u16 identifier, u16 number);
//     78 u8 explicit; 80 u8 further entries (0 one, 1 two, 2 and above
//     three); 82/83/81 u8 emergency bit of entries 1..3.
//   request responses (33, 39, 0x9006, 0x9007): 8 target unit; 36 flag
//     byte; 37 reason character. Command 45: 8 target unit.
//   call activity (67, 0x9047), the decoders' voice-user words
//     (TRK_EV_LC_*): 40 u16 talkgroup; 42 service options (bit 7
//     emergency); 44 u8 active call; 45 u8 closing (a terminator's word);
//     52 12 bytes of call information (first word the source unit).
//   announcement (73): 46 u8 algorithm id; 44 u16 key id; 52 u16 talkgroup.
//   call information (65): 52 12 bytes of call information.
//
// Log codes: see PERS_LOG_GROUP_CALL_*.
#pragma once

#include <cstdint>

#include "calls/arbiter/activity_arbiter.h"
#include "pers/trunked/activity_rows.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"

// The group call's view of its traffic channel status {class, code, value}:
// {u32 result (0 accepted), u32 code, u32 response kind (2 selects the
// longer grant wait)}.
struct TrkClientResponse {
  uint32_t result;
  uint32_t code;
  uint32_t kind;
};
static_assert(sizeof(TrkClientResponse) == 12);

enum : uint32_t {
  GROUP_CALL_IDLE = 0,
  GROUP_CALL_ARMED = 1,
  GROUP_CALL_ACCEPTED = 2,
  GROUP_CALL_REQUESTED = 3,
  GROUP_CALL_GRANT_WAIT = 4,
  GROUP_CALL_ON_CHANNEL = 5,
  GROUP_CALL_FOLLOW = 6,
  GROUP_CALL_TALK = 7,
  GROUP_CALL_CHECK = 8,
  GROUP_CALL_HANG = 9,
  GROUP_CALL_NETWORK_WAIT = 10,
  GROUP_CALL_ENDING = 11,
  GROUP_CALL_SECOND = 12,
  GROUP_CALL_STATES = 13,
};

// Requester slot states.
enum : uint8_t {
  GROUP_SLOT_FREE = 0,
  GROUP_SLOT_REGISTERED = 1,
  GROUP_SLOT_HELD = 2,
  GROUP_SLOT_RELEASED = 3,
};

constexpr uint32_t GROUP_CALL_SLOTS = 3;
constexpr uint32_t GROUP_CALL_INFO_BYTES = 12;
constexpr uint32_t GROUP_CALL_PRIORITY_NORMAL = 12;
constexpr uint32_t GROUP_CALL_PRIORITY_EMERGENCY = 24;
constexpr uint16_t GROUP_CALL_MSG_ON_TRAFFIC = 0x1C2A;

enum : uint32_t {
  PERS_LOG_GROUP_CALL_START = 5926,         // start in a state above 12 (state, in-service flag)
  PERS_LOG_GROUP_CALL_STOP = 5927,          // stop in state 11 with a non-zero argument (state, argument)
  PERS_LOG_GROUP_CALL_SLOT = 5928,          // a requester with a slot index above 2 (index, state)
  PERS_LOG_GROUP_CALL_RESPONSE = 5929,      // an accepted response outside states 6 and 7 (state, in-service flag)
  PERS_LOG_GROUP_CALL_FOLLOW = 5930,        // the follow step in state 5 (state, in-service flag)
  PERS_LOG_GROUP_CALL_HANG = 5931,          // the hang started from state 6 or 7 (state, in-service flag)
  PERS_LOG_GROUP_CALL_REEVALUATE = 5932,    // re-evaluation in state 4 or 5 (state, in-service flag)
  PERS_LOG_GROUP_CALL_REPORT_EVENT = 5933,  // a report event in a state it does not expect (state, kind)
  PERS_LOG_GROUP_CALL_TEMPLATE = 5934,      // no call report template (talkgroup, source unit)
  PERS_LOG_GROUP_CALL_RESULT = 5935,        // the feature request answered 3 (result, state)
  PERS_LOG_GROUP_CALL_CHANNEL = 5936,       // the channel request in state 4 or 5 (state, in-service flag)
  PERS_LOG_GROUP_CALL_SUBSCRIBE = 5937,     // the event bus refused a subscription (event id, handle)
};

// The record handed to the activity layer's call-backs (the activity rows'
// request): the first word a priority code or 0, the rest 0.
using GroupCallRecord = ActivityRequest;
using GroupCallActivityFn = void (*)(uint32_t index, const GroupCallRecord* record);

// A requester (ServiceSlot, calls/arbiter/activity_arbiter.h) hears
// {u32 type, u32 slot index}: 0 the request was answered, 1 it failed or
// timed out, 2 on channel, 3 withdrawn, 4 waiting for the network (the
// requester stays), 5 the activity ended.

// The call record.
struct GroupCallInfo {
  uint32_t priority;
  uint16_t talkgroup;
  TrkTalkgroupKey key;
  uint32_t channel_word;
  uint16_t field_a;
  uint16_t field_b;
  uint8_t field_c;
  uint8_t reported;
  uint8_t report_hold;
  uint8_t emergency;
  uint8_t selected;
  uint8_t info[GROUP_CALL_INFO_BYTES];
  uint8_t grant_emergency;
};

// Activation by the activity layer: stores its call-backs, index and
// argument; the first call registers with trunking and makes the state
// timer.
void pers_GroupCallActivate(GroupCallActivityFn done, GroupCallActivityFn status, GroupCallActivityFn request,
                            uint32_t index, uint32_t argument);
// The activity layer's operations: start (1 when the talk request went
// out), stop and the requester operation.
uint32_t pers_ScanRowStart(const GroupCallRecord* request);
void pers_ScanRowStop(uint32_t arg);
void pers_ScanRowSlot(const ServiceSlot* slot, uint32_t reg);
bool pers_GroupCallIsHang();

// The priority code of a talkgroup (0: not followed).
uint32_t pers_GroupCallPriority(uint16_t tg, uint8_t emergency);
// The call reports to the call services.
void pers_GroupCallInfoReport(const TrkTalkgroupKey& key, const uint8_t* info, uint8_t emergency);
void pers_GroupCallAnnounce(const TrkTalkgroupKey& key, const uint8_t* info, uint8_t mark, uint8_t second,
                            uint8_t own_only);

// The steps by name (PERS task).
void pers_GroupCallStateSet(uint32_t state);
void pers_GroupCallReevaluate();
void pers_GroupCallClientRequest(uint32_t reg);
void pers_GroupCallTalkRequest();
void pers_GroupCallGrant(const TrkEvent* event);
void pers_GroupCallSelectKey(const TrkTalkgroupKey& key, uint8_t force, uint16_t key_ref);
void pers_GroupCallReportStep(uint8_t emergency);
void pers_GroupCallHangStart();
void pers_GroupCallArm(uint32_t reg);
void pers_GroupCallReport(uint8_t report);
void pers_GroupCallChannelRequest();

// For tests: the state as it stands, a fresh activity (timer deleted, not
// activated), the state timer, and the posting entries as trunking and the
// call services call them (each posts to the PERS task).
struct GroupCallState {
  uint32_t state;
  GroupCallInfo call;
  uint16_t tg_in_use;
  uint8_t in_service;
  uint32_t response_kind;
  uint8_t on_channel;
  uint8_t call_up;
  uint8_t transmitted;
  uint8_t own_request;
  uint8_t second_request;
  uint8_t last_emergency;
  uint32_t handle;
  ServiceSlot slots[GROUP_CALL_SLOTS];
  uint8_t slot_state[GROUP_CALL_SLOTS];
  uint8_t arg_remembered;
  uint8_t arg;
  uint8_t client_id;
  uint16_t event_handle;
};
GroupCallState* pers_GroupCallTestState();
void pers_GroupCallTestReset();
bool pers_GroupCallTimerRunning();
uint32_t pers_GroupCallTimerRemainingMs();
void pers_GroupCallEventPost(const TrkEvent* event);
void pers_GroupCallReportEventPost(uint32_t kind);
void pers_GroupCallResponsePost(const TrkClientResponse* response);
void pers_GroupCallClientReportPost(uint8_t report);
void pers_GroupCallServiceResultPost(uint32_t handle, uint32_t status);  // status non-zero: given up
void pers_GroupCallFeatureAnswerPost(uint8_t answer);
void pers_GroupCallFeatureResultPost(uint32_t result);
void pers_GroupCallTestTimeoutPost();
void pers_GroupCallTestNotify(uint32_t type);
