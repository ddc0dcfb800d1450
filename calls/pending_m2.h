// What the data path and the automatic status transfer call of modules built
// on other branches: the outgoing call set-up session (with the session slot
// parameters it takes), the session layer's channel check, the service
// request arbiter's data requests and the radio status number service.
// Stand-ins with their final names and types (marked PLACEHOLDER) that record
// their calls in call_PendingM2Fake and answer from it; the real modules
// replace this file.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Session slot parameters and the outgoing call set-up session -------------------------
// The request a slot is opened with (the 24-byte block the data request
// builders fill: 0 kind, 4 record value, 12 text, 16 status number, 17 its
// companion, 18 flags), kept as fields.
struct SessionSlotParams {
  uint32_t kind;         // request or data kind (0..15)
  uint32_t record;       // u16 record value: the number record of a call
  uint32_t word;         // 0
  const void* data;      // the request's text (NUL-terminated) or data; null none
  uint8_t statusNumber;  // 100 none
  uint8_t companion;     // the status number's companion byte
  uint8_t flags;         // bit 5 secure channel, bit 7 caller type 7
};
constexpr uint8_t SLOT_FLAG_SECURE = 0x20;

// The caller's operation table: before the frame, progress, cancel, end.
// Any entry may be null.
struct OutgoingCallOps {
  void (*beforeFrame)();
  void (*progress)();
  void (*cancel)();
  void (*end)();
};
// False unless idle; keeps the value (non-zero: no hold timer), the request and the table.
bool call_OutgoingCallStart(const SessionSlotParams* request, uint32_t value, const OutgoingCallOps* ops);
// False when idle.
bool call_OutgoingCallCancel();
bool call_OutgoingCallActive();

// ---- Session layer ----------------------------------------------------------------------
uint32_t call_IsSecureChannel(uint16_t channel);  // bit 0: secure

// ---- Service request arbiter --------------------------------------------------------------
constexpr uint32_t SVC_DATA_PARAMS_BYTES = 24;
struct DataRequestPayload;
using DataHandedFn = void (*)(void* context, uint32_t detail);
using DataEndFn = void (*)(void* context, uint32_t result, uint32_t detail, DataRequestPayload* payload);
// Payload of a data request: the 24 parameter bytes (big-endian: 0 data
// kind, 4 u16 record value, 16 status number, 17 companion, 18 flags) with
// the text of parameter word 3 kept beside them.
struct DataRequestPayload {
  uint8_t params[SVC_DATA_PARAMS_BYTES];
  uint8_t* text;
  uint32_t textLength;
  uint32_t code;       // request code
  uint32_t dataClass;  // 1..9
  uint32_t confirmed;
  void* context;  // the builder's context, handed back to both call-backs
  DataHandedFn handed;
  DataEndFn end;
  uint32_t value;  // the caller's value
};
struct ServiceRequestRecord {
  uint32_t clientNode;
  uint32_t clientPort;
  uint32_t type;
  uint32_t priority;
  uint32_t level;
  uint32_t serviceClass;
  uint16_t destination;  // channel
  uint8_t restricted;
  void* payload;    // DataRequestPayload for a data request
  uint32_t result;  // 1 at submission
  uint32_t detail;
};
void call_FreeServiceRequest(ServiceRequestRecord* request);
// The running class-1 request was handed to the data path.
void call_DataRequestHandedOver();
// The arbiter's class-1 end (its 0x1402 class-1 handling): the running data
// request ends at once with result and detail.
void call_DataRequestEnd(uint32_t result, uint32_t detail);

// ---- Radio status number service -----------------------------------------------------------
uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count);
// Clears the current status type.
void msg_StatusTypeClear();

// ---- Test support ----------------------------------------------------------------------------
struct PendingM2Fake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;      // when set, the calls also go here
  bool outgoingStartOk;               // call_OutgoingCallStart's answer (true after the reset)
  bool outgoingActive;                // set by a started call, cleared by a test
  bool outgoingCancelOk;              // call_OutgoingCallCancel's answer while active (true after the reset)
  SessionSlotParams outgoingRequest;  // the last request started
  uint32_t outgoingValue;
  const OutgoingCallOps* outgoingOps;
  uint32_t secure;       // call_IsSecureChannel
  uint8_t statusResult;  // msg_StatusForRequest: the answer and the bytes it fills
  uint8_t statusNumber;
  uint8_t statusCount;
};
PendingM2Fake* call_PendingM2Fake();
void call_PendingM2FakeReset();
