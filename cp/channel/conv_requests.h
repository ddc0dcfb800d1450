// The conventional request layer: decides, one request at a time, whether an
// activity on the conventional channel may start (a transmission, a status or
// signalling send, a tone burst, a test), runs the started activities in four
// slots through one keying of the transmitter, and keeps the channel for a
// hang time after the last one ends. It is also the abort, busy and notify
// side of channel mode 0 and the stop of mode 1.
//
// Everything runs on the CP task. Requests are copied in; the completion gets
// 1 (started) or 0 (refused, flushed or ended before its start).
//
// Requesters register a client entry (10 entries) whose four operations hear
// of refusals (slot 0, value = refusal bits), starts (slot 1), ends (slot 2)
// and flushes (slot 3). An entry is freed after the last report of its
// request, once the client's call has returned: after slots 0, 2 and 3, and
// when a queued request is dropped.
//
// Refusal bits (the word is taken and cleared when a request ends):
//   0x1 transmitter RF status, 0x2 client result 1 / synthesizer / hardware
//   inhibit, 0x4 transmitter client not ready, 0x8 client result 2,
//   0x10/0x20/0x2000/0x4000 permission answers 2/1/3/4, 0x40 channel link not
//   running, 0x80 slot taken or colliding request, 0x200 stunned, killed or
//   override flag, 0x8000 no transmit frequency, 0x20000 a pending
//   permission check answered 5 (the request still starts).
//
// A request told not to wait (no-check) whose check answers "undecided" is
// decided at once by the check's own time-out rule (check kind 2 refuses
// with 0x20, others start): no answer would ever follow.
//
// Transmission phases: 0 idle; 1 keying (the channel machine, or in the
// alternate CP state the P25 or Phase 2 link, is asked to transmit); 2
// transmitting (the adapter's on_transmitting; the activities' starts are
// scheduled); 3 the pass, after every activity end and at the end of the hang
// wait; 4 interrupted; 5 ending (resource 2 released, de-keyed); 6 ending
// with a new activity, keyed again at the transmission's end (0x1005).
// The hang wait ends at once when its deadline is passed or more than
// 7,999 ms ahead, so kinds with 8000 ms keep no hang. With a subaudible tone
// or code on transmit the tail takes slot 1 at key-up with its start held;
// the pass starts it (resource 2, 0x1007) only once it is the last activity,
// and asks for it (0x1006) when none ran.
//
// Fatal stops (info1, info2): a full client table (code, 0); the end event of
// type-2 kinds 11-13 (kind, 0); a type-3 end with a kind other than 0 (kind,
// 0).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "radio_hw/upcalls.h"

// The request record is ConvRequest (radio_hw/upcalls.h).
using ConvCompletionFn = CpSeqDoneFn;

constexpr uint32_t CP_CONV_CLIENTS = 10;
constexpr uint8_t CP_CONV_CLIENT_NONE = 11;
constexpr uint32_t CP_CONV_CODE_NONE = 6;
constexpr uint32_t CP_CONV_SLOTS = 4;

enum : uint32_t {
  CP_REFUSE_TX_STATUS = 0x1,
  CP_REFUSE_SYNTH = 0x2,
  CP_REFUSE_TX_CLIENT = 0x4,
  CP_REFUSE_CLIENT_2 = 0x8,
  CP_REFUSE_PERMIT_2 = 0x10,
  CP_REFUSE_PERMIT_1 = 0x20,
  CP_REFUSE_LINK = 0x40,
  CP_REFUSE_SLOT = 0x80,
  CP_REFUSE_INHIBIT = 0x200,
  CP_REFUSE_PERMIT_3 = 0x2000,
  CP_REFUSE_PERMIT_4 = 0x4000,
  CP_REFUSE_NO_TX_FREQ = 0x8000,
  CP_REFUSE_PERMIT_5 = 0x20000,
};

// CP messages of the layer.
enum : uint16_t {
  CP_MSG_CONV_CLIENT_RESULT = 0x1001,   // body: u32 result
  CP_MSG_CONV_ACTIVITY_START = 0x1003,  // body: u8 activity type
  CP_MSG_CONV_ACTIVITY_END = 0x1004,    // body: u8 activity type
  CP_MSG_CONV_TX_ENDED = 0x1005,        // no body
  CP_MSG_CONV_TAIL_REQUEST = 0x1006,    // no body
  CP_MSG_CONV_TAIL_START = 0x1007,      // no body
  CP_MSG_CONV_PERMIT_RESULT = 0x1008,   // unused id kept by the spine
};

// PERS reports.
enum : uint16_t {
  CP_EVT_CONV_TX_ENDED = 0x0C06,
  CP_MSG_TX_LEVEL_REPORT = 0x0C07,  // body: u8 at/above limit, u8 flag
  CP_EVT_CONV_ABORTED = 0x0C0D,
};

// Log codes.
enum : uint32_t {
  CP_LOG_CONV_REENTRY = 5160,        // a start while deciding or draining (queue phase, kind)
  CP_LOG_CONV_STATE = 5161,          // a decision while one runs (request state, kind)
  CP_LOG_CONV_PERMIT_ANSWER = 5162,  // a pending answer outside 0..5 (answer, kind)
  CP_LOG_CONV_PERMIT_IDLE = 5163,    // a permission answer with nothing pending (answer, state)
  CP_LOG_CONV_NOTIFY_KIND = 5164,    // a notify of an unknown kind (kind, flag)
  CP_LOG_CONV_STOP_CODE = 5165,      // a stop naming client code 6 (code, 0)
  CP_LOG_CONV_ACTIVITY_KIND = 5166,  // an activity start event not expected (type, kind)
  CP_LOG_CONV_ROUTE_STATE = 5167,    // kinds 3/8: the status records do not report the state (kind, 0)
  CP_LOG_CONV_ACTIVITY_TYPE = 5168,  // an event or request naming a type outside 1..4 (type, 0)
  CP_LOG_CONV_END_KIND = 5169,       // an activity end of a kind outside 0..15 (kind, immediate)
  CP_LOG_CONV_GIVE_BACK = 5698,      // 0x1008 naming no client entry (handle, message size)
};

// Operations of a client: (request, client index, client code, value).
using ConvClientFn = void (*)(const ConvRequest* request, uint32_t index, uint32_t code, uint32_t value);
struct ConvClientOps {
  ConvClientFn refused;  // slot 0: value = refusal bits
  ConvClientFn started;  // slot 1
  ConvClientFn ended;    // slot 2
  ConvClientFn flushed;  // slot 3
};

using ConvFailureFn = void (*)(const ConvRequest* request, uint32_t bits);
using ConvHookFn = void (*)();

// Requests.
void cp_ConvOperationStart(const ConvRequest* request, ConvCompletionFn done, uint32_t argument);
void cp_ConvRequestDecide(const ConvRequest* request, ConvCompletionFn done, uint32_t argument);
// Refuses a request without deciding it (a requester with nothing to send):
// the record is built from the arguments; error goes to the client's slot 0
// (the entry is then freed) and the failure listener. cp_ConvOperationPost is
// the same call.
void cp_ConvRequestReply(uint8_t requester, uint32_t handle, uint32_t status, uint32_t code, uint8_t flag_c,
                         uint8_t no_check, uint32_t error);
void cp_ConvTxPermissionResult(uint32_t answer);  // posts to the CP task
void cp_ConvPermissionResult(uint32_t answer);
uint32_t cp_ConvStopByKey(uint32_t client_index);
// Ends at once the running activity the client's request started (its
// client is told and its entry freed); 1 when there was one.
uint32_t cp_ConvEndByClient(uint32_t client_index);

// Clients, listener and hooks.
uint32_t cp_ConvClientRegister(uint32_t code, const ConvClientOps* ops);
uint32_t cp_ConvClientRegisterDefault(const ConvClientOps* ops);
uint32_t cp_ConvClientFind(uint32_t code);  // CP_CONV_CLIENT_NONE when none
void cp_ConvClientFree(uint32_t index);
// Calls the operation in slot 0..3 of the request's client entry (none at
// an index above 9) with the value; free: the entry is then freed.
void cp_ConvClientTell(const ConvRequest* request, uint32_t slot, uint32_t value, bool free);
void cp_ConvFailureListenerSet(ConvFailureFn fn);
void cp_ConvNotifyCallbackSet(ConvHookFn fn);  // posts to the CP task
void cp_ConvStartHookSet(ConvHookFn fn);
void cp_ConvTxStartedHookSet(ConvHookFn fn);

// Refusal word.
void cp_ConvRefusalSet(uint32_t bits);
void cp_ConvRefusalClear(uint32_t bits);
uint32_t cp_ConvRefusalTake();

// Activities.
void cp_ConvActivityEnd(uint32_t kind, bool immediate);
bool cp_ConvTxExempt();
bool cp_ConvActivityActive(uint32_t type);  // 1..4
uint8_t cp_ConvIsBusy();
// Busy only with the end of a transmission whose activities have all ended
// (phase 5): a request decided now starts, and the transmitter is keyed
// again for it once that end (0x1005) arrives.
uint8_t cp_ConvIsEndingOnly();

// Channel mode 0's abort and notify, the machine's release, mode 1's stop.
void cp_ConvAbort();
void cp_ConvRequestRelease();
void cp_ConvNotify(bool is_current, uint32_t kind, bool flag);
void cp_ConvStopRequest(const void* record);

// Steps the channel machine and the adapter run.
void cp_ConvTxStarted();                  // the adapter's on_transmitting
void cp_ConvTxInterrupted();              // transmit completion code 2, client result
// The transmit-level report 0x0C07 to the PERS task (10 bytes): +8 u8 at or
// above the limit, +9 u8 the flag. One definition for the builder here and
// the call services' handler.
constexpr uint16_t CP_TX_LEVEL_REPORT_BYTES = 10;
constexpr uint32_t CP_TX_LEVEL_REPORT_AT_LIMIT = 8;
constexpr uint32_t CP_TX_LEVEL_REPORT_AT_FLAG = 9;
static_assert(CP_TX_LEVEL_REPORT_AT_LIMIT == sizeof(TaskMessage) && CP_TX_LEVEL_REPORT_AT_FLAG + 1 == CP_TX_LEVEL_REPORT_BYTES);
void cp_ConvTxLevelReport(uint8_t flag);  // PERS 0x0C07
void cp_ConvRequestsReset();              // conventional start-up: slots and flags

// CP messages.
void cp_ConvOnClientResult(uint32_t result);     // 0x1001
void cp_ConvOnActivityStartEvent(uint8_t type);  // 0x1003
void cp_ConvOnActivityEndEvent(uint8_t type);    // 0x1004
void cp_ConvOnTxEnded();                         // 0x1005
void cp_ConvOnTailRequest();                     // 0x1006
void cp_ConvOnTailStart();                       // 0x1007

// CP messages 0x1008 and the 0x1804 the active mode does not take.
void cp_ConvRequestMessage(TaskMessage* m);

// The alert service's switch (its command 2), posted from any task and kept
// on the CP task; no step of the channel reads it.
void cp_ConvAlertSwitch(uint32_t on);
uint8_t cp_ConvAlertSwitchGet();
// The two blocking bytes of alert slot requests: the channel service
// record's and the CP side's. Nothing sets them: both stay 0.
uint8_t cp_ChannelServiceBlocked();
uint8_t cp_AlertBlocked();

// Read-outs for the channel machine, the test console and tests.
struct ConvRequestView {
  uint32_t request_state;  // 0 idle, 1 deciding, 2 finishing, 3 permission pending
  uint32_t queue_phase;    // 0 idle, 1 running, 2 draining, 3 collecting
  uint32_t phase;          // transmission phase 0..6
  uint32_t refusal;
  uint32_t queued;
  uint32_t hang_deadline_ms;
  uint8_t slot_active[CP_CONV_SLOTS];  // types 1..4
  uint8_t slot_started[CP_CONV_SLOTS];
  uint32_t slot_kind[CP_CONV_SLOTS];
  uint8_t tail_done;
  uint8_t clients_used;
  uint8_t exempt_option;  // the pending channel's, read when keying an exempt activity
};
ConvRequestView cp_ConvRequestView();
// cp_ConvOperationStart as the requesters reach it: at start-up the own
// (cp_ConvStartOwn: the queue and the decision); a requester's own test that
// drives the completion itself puts its own here (null: the own again); the
// one in place before is returned.
using ConvStartFn = void (*)(const ConvRequest* request, ConvCompletionFn done, uint32_t argument);
ConvStartFn cp_ConvStartOwn();
ConvStartFn cp_ConvStartTestSet(ConvStartFn start);
void cp_ConvRequestsTestReset();
// No path sets a slot's time-out exemption yet: tests set it here.
void cp_ConvTestSetExempt(uint32_t type, bool on);
// The transmission phase (0..6), as the steps above leave it.
void cp_ConvTestSetPhase(uint32_t phase);
