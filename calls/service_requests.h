// The service request arbiter: every over-the-air message or data request of
// the radio passes through here on the PERS task. A request is wrapped in a
// ServiceRequestRecord, classified by kind (service class, priority, urgency
// level), admitted against the request of its class that runs, and handed to
// the one service that owns the class:
//   class 1  data request      -> the data packet transmit path
//   class 2  message request   -> the message service machine
//   class 3, 4 message request -> the class-3 and class-4 message services
//   deferred                   -> the deferred-request machine (one request)
// A service ends with PERS message 0x1402 for its class; the arbiter then
// frees the request and starts the next pending one.
//
// Ownership: call_SubmitServiceRequest copies the caller's payload; the
// record and its copy are the arbiter's from then on and are freed by
// call_FreeServiceRequest (a data request of data kind 6 or 7 also owns the
// text buffer its payload names). The service slots hold the running records;
// a service that reads a record through call_ServiceSlot never frees it.
//
// The record is not named `ServiceRequest`: the activity arbiter's request
// form already carries that name.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint32_t SVC_DATA_PARAMS_BYTES = 24;
constexpr uint32_t SVC_MESSAGE_PAYLOAD_BYTES = 84;

enum : uint32_t {
  SVC_TYPE_MESSAGE = 0,
  SVC_TYPE_DATA = 1,
};

// Service classes and the index of their slots (0: none).
enum : uint32_t {
  SVC_CLASS_NONE = 0,
  SVC_CLASS_DATA = 1,
  SVC_CLASS_MESSAGE = 2,
  SVC_CLASS_3 = 3,
  SVC_CLASS_4 = 4,
  SVC_CLASS_DEFERRED = 5,
};

// Message payload (84 bytes, big-endian words), as the received message
// classification builds it: the offsets the arbiter reads.
enum : uint32_t {
  SVC_MSG_FLAVOUR = 8,
  SVC_MSG_KIND = 12,
  SVC_MSG_SUBKIND = 16,
  SVC_MSG_PRESENTATION = 20,
  SVC_MSG_SOURCE = 56,
};

struct DataRequestPayload;
// The hand-over call-back (the request reached the data path) and the end
// call-back (the request finished: result 0 done, 1 failed, 2 cancelled, and
// the detail). The end call-back receives the payload so a builder can give
// the caller's buffer back.
using DataHandedFn = void (*)(void* context, uint32_t detail);
using DataEndFn = void (*)(void* context, uint32_t result, uint32_t detail, DataRequestPayload* payload);

// Payload of a data request (the 52-byte payload; on this build the text
// pointer of parameter word 3 is kept beside the parameter bytes).
struct DataRequestPayload {
  uint8_t params[SVC_DATA_PARAMS_BYTES];  // request parameters, word 0 the data kind (data_requests.h)
  uint8_t* text;                          // parameter word 3: data kinds 6 and 7 own this heap text
  uint32_t textLength;
  uint32_t code;       // request code
  uint32_t dataClass;  // 1..9
  uint32_t confirmed;  // 1 once the far end confirmed (PERS message 0x0C38)
  void* context;       // the builder's context, handed back to both call-backs
  DataHandedFn handed;
  DataEndFn end;
  uint32_t value;  // the caller's value (the data path's operation table)
};

struct ServiceRequestRecord {
  uint32_t clientNode;    // the client the request concerns (its indications)
  uint32_t clientPort;
  uint32_t type;          // SVC_TYPE_MESSAGE or SVC_TYPE_DATA
  uint32_t priority;
  uint32_t level;         // urgency 0..4
  uint32_t serviceClass;  // 0..4
  uint16_t destination;   // channel
  uint8_t restricted;     // 1: may not be shown or confirmed
  void* payload;          // DataRequestPayload or SVC_MESSAGE_PAYLOAD_BYTES bytes
  uint32_t result;        // 1 at submission
  uint32_t detail;        // 0 at submission
};

// Classification of a request by type, message kind and sub-kind (data
// requests: the data class in `kind`).
struct ServiceClassification {
  uint32_t serviceClass;
  uint32_t priority;
  uint32_t level;
};
ServiceClassification call_ClassifyServiceRequest(uint32_t type, uint32_t kind, uint32_t subKind);
// The restricted byte of a message request (84-byte payload) of class 2.
uint8_t call_RestrictedOf(uint32_t serviceClass, const uint8_t* payload);

// True when the request started now; false when it was deferred or dropped.
[[nodiscard]] bool call_SubmitServiceRequest(uint32_t clientNode, uint32_t clientPort, uint16_t destination,
                                             const void* payload, uint32_t type);
// Builds the data payload and submits it; when it did not start, `endFn`
// runs at once with (context, 1, 8, payload). The text (data kinds 6 and 7)
// is the request's from this call on.
void call_SubmitDataRequest(uint32_t clientNode, uint32_t clientPort, uint16_t destination,
                            const uint8_t params[SVC_DATA_PARAMS_BYTES], uint8_t* text, uint32_t textLength,
                            uint32_t code, uint32_t dataClass, DataHandedFn handedFn, DataEndFn endFn,
                            uint32_t value, void* context);
bool call_CancelServiceRequests(uint32_t flag);
void call_CancelAllRequests();
void call_PostCancelAllRequests();  // the same, as a deferred call on the PERS task
// The running class-1 request was handed to the data path: its hand-over
// call-back runs (the data path's hand-over report).
void call_DataRequestHandedOver();
void call_DataRequestProgress();
// The arbiter's class-1 end (its 0x1402 class-1 handling): the running data
// request's end call-back runs with result and detail and the request is
// freed; the data call activity's finished slot ends it this way.
void call_DataRequestEnd(uint32_t result, uint32_t detail);
// A class-1 data request of data kind 4 (status data) runs.
bool call_MsgRequestActive();
// The running class-1 request's client (node and port); false when none runs.
bool call_RunningDataRequestClient(uint8_t* node, uint8_t* port);
// The call service operation of action code 8: the requester is answered
// 0x1C17 {8, 5 not possible, 1}.
void call_RequestAction8(uint8_t node, uint8_t port);
// The channel service's lookups on a network of type 1: param1 as an address
// (type 1) or its low byte as a group; true with the entry's level when
// found. No table gives one: both answer false.
bool call_ChannelAddressLookup(uint16_t channel, uint32_t address, uint32_t* level);
bool call_ChannelGroupLookup(uint16_t channel, uint8_t group, uint32_t* level);
void call_ServiceRequestInit();
void call_ServiceNetworkChanged(uint16_t network);
void call_FreeServiceRequest(ServiceRequestRecord* request);
// The running request of a class (1..5), or null.
ServiceRequestRecord* call_ServiceSlot(uint32_t serviceClass);
// The pending request of class 2, 3 or 4, or null.
ServiceRequestRecord* call_ServicePending(uint32_t serviceClass);

enum : uint32_t {
  SVC_LOG_TYPE = 790,        // a request type other than 0 and 1 (type, 0)
  SVC_LOG_DONE_CLASS = 1521, // 0x1402 for an unknown class or an empty slot (class, result)
  SVC_LOG_RESULT = 1522,     // a transmit result for an unknown class or an empty class-1 slot (id, class)
  SVC_LOG_PROGRESS = 1523,   // progress or a hand-over without a running class-1 request (0, 0)
  SVC_LOG_SHORT = 1524,      // a PERS message shorter than its layout (id, size)
};

constexpr uint16_t SVC_MSG_DONE = MSG_ID_SERVICE_DONE;
constexpr uint16_t SVC_MSG_SESSION_RESULT = MSG_ID_SESSION_RESULT;

// Test support: empty slots, nothing pending (records are dropped, not
// freed: the test machine may have restarted with a new heap).
void call_ServiceRequestsTestReset();
// Puts a record in a class slot (null empties it); the test keeps it.
void call_ServiceRequestsTestSetSlot(uint32_t serviceClass, ServiceRequestRecord* record);
