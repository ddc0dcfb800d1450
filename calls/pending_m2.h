// What the data path and the automatic status transfer call of modules that
// are not built yet: the outgoing call set-up session, the session layer's
// pending address and channel check, the service request arbiter's data
// requests and the radio status number service. Stand-ins with their final
// names (marked PLACEHOLDER) that record their calls in call_PendingM2Fake
// and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Outgoing call set-up session --------------------------------------------------------
// The caller's operation table: slot 0 before the frame, slot 1 progress,
// slot 2 cancel, slot 3 end. Empty slots are skipped.
struct OutgoingCallOps {
  void (*beforeFrame)();
  void (*progress)();
  void (*cancel)();
  void (*end)();
};
// request: the 24-byte request (big-endian; first word the kind). False
// unless the session is idle.
bool call_OutgoingCallStart(const uint8_t* request, uint32_t noSlotFlag, const OutgoingCallOps* ops);
// False when idle.
bool call_OutgoingCallCancel();
bool call_OutgoingCallActive();

// ---- Session layer ----------------------------------------------------------------------
// True, with the pending address (a zone-channel entry), when one exists.
bool call_GetPendingAddress(uint16_t* address);
// Bit 0 set for a secure channel.
uint8_t call_IsSecureChannel(uint16_t channel);

// ---- Service request arbiter --------------------------------------------------------------
struct ServiceRequest {
  uint32_t clientNode;
  uint32_t clientPort;
  uint32_t type;          // 0 message request, 1 data request
  uint32_t priority;
  uint32_t level;
  uint32_t serviceClass;
  uint16_t destination;
  uint8_t restricted;
  uint8_t* payload;
  uint32_t result;
  uint32_t detail;
};
void call_FreeServiceRequest(ServiceRequest* request);
// The data request's fields: the 24 parameters, its code, its data class,
// its caller value.
const uint8_t* call_DataRequestParams(const ServiceRequest* request);
uint32_t call_DataRequestCode(const ServiceRequest* request);
uint32_t call_DataRequestClass(const ServiceRequest* request);
uint32_t call_DataRequestValue(const ServiceRequest* request);
// Calls the data request's end call-back with (its caller context, result, detail).
void call_DataRequestCallEnd(ServiceRequest* request, uint32_t result, uint32_t detail);
// The arbiter's class-1 end: ends the running data request at once.
void call_DataRequestEnd(uint32_t result, uint32_t detail);
// The arbiter's class-1 hand-over handling: the packet was handed over.
void call_DataRequestHandedOver();

// ---- Radio status number service -----------------------------------------------------------
// Fills the status number and its companion for a request; the result byte.
uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count);
// The current status event type := none.
void msg_StatusClearCurrentType();

// ---- Test support ----------------------------------------------------------------------------
struct PendingM2Fake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool outgoingStartOk;           // call_OutgoingCallStart's answer (true after the reset)
  bool outgoingActive;            // set by a started call, cleared by a test
  bool outgoingCancelOk;          // call_OutgoingCallCancel's answer while active
  uint8_t outgoingRequest[24];    // the last request started
  uint32_t outgoingNoSlotFlag;
  const OutgoingCallOps* outgoingOps;
  bool pendingAddress;            // call_GetPendingAddress (true, entry 0 after the reset)
  uint16_t pendingEntry;
  uint8_t secure;                 // call_IsSecureChannel
  uint8_t statusResult;           // msg_StatusForRequest: the answer and the bytes it fills
  uint8_t statusNumber;
  uint8_t statusCount;
};
PendingM2Fake* call_PendingM2Fake();
void call_PendingM2FakeReset();
