// The message service machine (class 2 of the service request arbiter): it
// presents a received status or short message of message kind 1 or 6 and,
// where the network asks for it, has it answered over the air. It opens a
// call activity for the message, builds the 80-byte MessageRecord, has it
// framed as a 0x1C13 call/message frame, reports it as 0x2C04, raises the
// indications and ends with 0x1402 class 2 {result = the request's result
// word}. Also the display test of a received message that the class-3,
// class-4 and deferred services share.
//
// States: 0 idle, 1 building, 2 presented, 3 answered, 4 finishing, 5 end,
// 6..10 (reached only through the transmit results and cancels of the event
// table), 11 cancelled while presented, 12 confirmed, 13 cancelled after the
// confirmation, 14 cancelled while finishing. An event a state does not take
// is logged (MSG_SERVICE_LOG_EVENT: state, event code) and ignored.
//
// MessageRecord, 80 bytes, heap message 0x2C04 of kind 126 to the PERS task
// and the input of the frame builder (big-endian; bytes not listed are 0):
//   OFFSET SIZE FIELD
//   0      2    size 80          2  2  id 0x2C04      4  4  kind 126
//   12     4    frame kind: sub-kind 0 with answer mode 1 (or 0) or sub-kind 6
//               -> 10; sub-kind 0 with answer mode 2 -> 11; 1 -> 4; 2 -> 12;
//               3 -> 5; 4 -> 3; 5 -> 18; other sub-kinds 10 (logged)
//   16     4    record kind by flavour: 0 -> 1, 1 -> 2, 2 -> 3, 4 -> 4, other 0 (logged)
//   20     4    the payload's first word (source word)
//   24     2    destination channel
//   28     4    presentation mode: message kind 4 -> 1, 6 -> 6, 1 -> 0, other 0 (logged)
//   32     1    needs-answer flag
//   33     1    source address type
//   34     1    source text length (the first number's)
//   35     2    source text, its first two characters (continued at 38)
//   37     1    text length (the first number's)
//   38     13   text (the first number)
//   51     1    second text length
//   52     13   second text (the second number)
//   66     2    answer mode (0, 1 or 2)
//   68     4    source address (the payload's source word)
//   72     4    the payload's word 19 (extra word)
//   76     1    the message's presentation byte
// Example: a kind-6 sub-kind-4 message of flavour 0 from unit 0x1234 on
// channel 3 gives 12..19 = 00 00 00 03 00 00 00 01 and 24..31 = 00 03 00 00
// 00 00 00 06.
//
// Needs-answer flag: 1 when field 0x1150E of the destination's network is
// set, or the payload's delivery word is 2, or the flavour is 4 and the
// sub-kind is not 6.
//
// Ownership: the request stays the arbiter's (its class-2 slot); the service
// only writes its result and restricted byte. The call activity's 16-byte
// context is freed by the activity stack.
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/service_requests.h"
#include "core/msg.h"
#include "messages/cp.h"

constexpr uint16_t MSG_SERVICE_RECORD_ID = 0x2C04;
constexpr uint32_t MSG_RECORD_BYTES = 80;
constexpr uint16_t MSG_SERVICE_CP_HOLD = MSG_ID_SCAN_HANG_HOLD;
constexpr uint16_t MSG_SERVICE_CP_RELEASE = MSG_ID_SCAN_HANG_RELEASE;

enum : uint32_t {
  MSG_SERVICE_LOG_EVENT = 1028,        // an event the state does not take (state, event code)
  MSG_SERVICE_LOG_FRAME_KIND = 2187,   // a sub-kind without a frame kind (sub-kind, 0)
  MSG_SERVICE_LOG_RECORD_KIND = 2263,  // a flavour without a record kind (flavour, 0)
  MSG_SERVICE_LOG_MODE = 2309,         // a message kind without a presentation mode (kind, 0)
};

// Event codes of MSG_SERVICE_LOG_EVENT.
enum : uint32_t {
  MSG_EV_START = 1,
  MSG_EV_BUILD = 2,
  MSG_EV_RESULT_DONE = 4,
  MSG_EV_CANCEL = 5,
  MSG_EV_CONFIRM = 7,
  MSG_EV_FINISH = 8,
  MSG_EV_CLOSE = 9,
  MSG_EV_RESULT_CANCELLED = 10,
  MSG_EV_RESULT_FAILED = 11,
};

// The call-option record (table 0x133) of a channel's network: the record
// its field 0x1152C names (0 without a network or the field). The frame of
// a received message reads its options from the same record.
uint16_t call_CallOptionRecord(uint16_t channel);

void call_MessageServiceInit();
// Takes the arbiter's class-2 request: pushes the message's call activity,
// whose activation starts the machine.
void call_MessageServiceSubmit(ServiceRequestRecord* request);
// The cancel event: flag 1 or 2.
void call_MessageServiceCancel(uint32_t flag);
// True from the submit until the end.
bool call_MessageServiceBusy();
// True in the confirmed state (12), where a newer request may replace it.
bool call_MessageServiceFinishing();
uint32_t call_MessageServiceState();
// A routed transmit result: the PERS message id 0x1404, 0x1405 or 0x1406.
void call_MessageServiceResult(uint16_t id);
// Request control 0: the answer step in state 2 or the close step otherwise.
void call_MessageServiceContinue();
// A presented (2) or confirmed (12) message waits for its answer or close.
bool call_MsgServiceReady();
// An alert slot takes the service over: when ready and the message is not
// of kind 6, the continue step runs and true; else false.
bool call_MsgServiceClaim();
// The confirm event: PERS message 0x1C28, and the framing's posted confirm
// step of a frame that counts as not shown.
void call_MessageServiceConfirm();
// The close step (also the class-4 service's start of a kind-2 message).
void call_MessageServiceCloseStep();
// The display options of the destination allow the message (84-byte payload).
bool call_MessageDisplayAllowed(uint16_t channel, const uint8_t* payload);
// The needs-answer flag and the MessageRecord of a class-2 request.
uint8_t call_MessageNeedsAnswer(const ServiceRequestRecord* request);
void call_BuildMessageRecord(const ServiceRequestRecord* request, uint8_t needsAnswer,
                             uint8_t out[MSG_RECORD_BYTES]);
// The call activity type of a message (by kind and sub-kind).
uint32_t call_MessageActivityType(uint32_t kind, uint32_t subKind);

// PERS messages 0x1C28 (the confirm event) and 0x2830 (the service
// activities cancelled, then the answer event in state 2).
void call_OnMsg1C28();
void call_OnMsg2830();

// Test support: back to idle without freeing (the test machine may have a
// new heap); the activity operations.
void call_MessageServiceTestReset();
// The class-2 service's entries as the arbiter reaches them: at start-up the
// service's own (call_MessageServiceEntriesOwn); a test of the arbiter that
// plays the service itself puts its own table here (null: the service's own
// again); the table in place before is returned.
struct MessageServiceEntries {
  void (*init)();                                  // call_MessageServiceInit
  void (*submit)(ServiceRequestRecord* request);  // call_MessageServiceSubmit
  void (*cancel)(uint32_t flag);
  bool (*busy)();
  bool (*finishing)();
  void (*result)(uint16_t id);
  void (*continueStep)();  // call_MessageServiceContinue
};
const MessageServiceEntries* call_MessageServiceEntriesOwn();
const MessageServiceEntries* call_MessageServiceEntriesTestSet(const MessageServiceEntries* entries);
// Puts the machine in a state with the request (the request stays the
// test's); state 2 is the presented state after its build and send.
void call_MessageServiceTestSet(uint32_t state, ServiceRequestRecord* request);
