#include "calls/pending_m2.h"

#include <cstring>

#include "core/heap.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

PendingM2Fake g_pending_m2;

void Note(const std::string& call) { sys_StandinRecord(g_pending_m2, call); }

uint32_t PayloadWord(const ServiceRequest* r, uint32_t at) {
  if (r == nullptr || r->payload == nullptr) return 0;
  const uint8_t* b = r->payload + at;
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

PendingM2Fake* call_PendingM2Fake() { return &g_pending_m2; }
void call_PendingM2FakeReset() {
  g_pending_m2 = {};
  g_pending_m2.outgoingStartOk = true;
  g_pending_m2.outgoingCancelOk = true;
  g_pending_m2.pendingAddress = true;
  g_pending_m2.statusNumber = 100;
}

bool call_OutgoingCallStart(const uint8_t* request, uint32_t noSlotFlag, const OutgoingCallOps* ops) {
  PLACEHOLDER("call_OutgoingCallStart");
  Note("call_OutgoingCallStart " + std::to_string(noSlotFlag));
  if (!g_pending_m2.outgoingStartOk || g_pending_m2.outgoingActive) return false;
  std::memcpy(g_pending_m2.outgoingRequest, request, sizeof g_pending_m2.outgoingRequest);
  g_pending_m2.outgoingNoSlotFlag = noSlotFlag;
  g_pending_m2.outgoingOps = ops;
  g_pending_m2.outgoingActive = true;
  return true;
}

bool call_OutgoingCallCancel() {
  PLACEHOLDER("call_OutgoingCallCancel");
  Note("call_OutgoingCallCancel");
  return g_pending_m2.outgoingActive && g_pending_m2.outgoingCancelOk;
}

bool call_OutgoingCallActive() {
  PLACEHOLDER("call_OutgoingCallActive");
  return g_pending_m2.outgoingActive;
}

bool call_GetPendingAddress(uint16_t* address) {
  PLACEHOLDER("call_GetPendingAddress");
  *address = g_pending_m2.pendingAddress ? g_pending_m2.pendingEntry : 0xFFFF;
  return g_pending_m2.pendingAddress;
}

uint8_t call_IsSecureChannel(uint16_t channel) {
  PLACEHOLDER("call_IsSecureChannel");
  (void)channel;
  return g_pending_m2.secure;
}

void call_FreeServiceRequest(ServiceRequest* request) {
  PLACEHOLDER("call_FreeServiceRequest");
  Note("call_FreeServiceRequest");
  if (request == nullptr) return;
  sys_Free(request->payload);
  sys_Free(request);
}

// The stand-in payload: the 24 parameters at 0, u32 code at 24, u32 data
// class at 28, u32 caller value at 48 (big-endian).
const uint8_t* call_DataRequestParams(const ServiceRequest* request) {
  PLACEHOLDER("call_DataRequestParams");
  return request->payload;
}
uint32_t call_DataRequestCode(const ServiceRequest* request) {
  PLACEHOLDER("call_DataRequestCode");
  return PayloadWord(request, 24);
}
uint32_t call_DataRequestClass(const ServiceRequest* request) {
  PLACEHOLDER("call_DataRequestClass");
  return PayloadWord(request, 28);
}
uint32_t call_DataRequestValue(const ServiceRequest* request) {
  PLACEHOLDER("call_DataRequestValue");
  return PayloadWord(request, 48);
}

void call_DataRequestCallEnd(ServiceRequest* request, uint32_t result, uint32_t detail) {
  PLACEHOLDER("call_DataRequestCallEnd");
  (void)request;
  Note("call_DataRequestCallEnd " + std::to_string(result) + " " + std::to_string(detail));
}

void call_DataRequestEnd(uint32_t result, uint32_t detail) {
  PLACEHOLDER("call_DataRequestEnd");
  Note("call_DataRequestEnd " + std::to_string(result) + " " + std::to_string(detail));
}

void call_DataRequestHandedOver() {
  PLACEHOLDER("call_DataRequestHandedOver");
  Note("call_DataRequestHandedOver");
}

uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count) {
  PLACEHOLDER("msg_StatusForRequest");
  Note("msg_StatusForRequest " + std::to_string(channel) + " " + std::to_string(record) + " " +
       std::to_string(value) + " " + std::to_string(type));
  *number = g_pending_m2.statusNumber;
  *count = g_pending_m2.statusCount;
  return g_pending_m2.statusResult;
}

void msg_StatusClearCurrentType() {
  PLACEHOLDER("msg_StatusClearCurrentType");
  Note("msg_StatusClearCurrentType");
}
