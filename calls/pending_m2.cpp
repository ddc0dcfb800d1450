#include "calls/pending_m2.h"

#include "core/heap.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

PendingM2Fake g_pending_m2;

void Note(const std::string& call) { sys_StandinRecord(g_pending_m2, call); }

}  // namespace

PendingM2Fake* call_PendingM2Fake() { return &g_pending_m2; }
void call_PendingM2FakeReset() {
  g_pending_m2 = {};
  g_pending_m2.outgoingStartOk = true;
  g_pending_m2.outgoingCancelOk = true;
  g_pending_m2.statusNumber = 100;
}

bool call_OutgoingCallStart(const SessionSlotParams* request, uint32_t value, const OutgoingCallOps* ops) {
  PLACEHOLDER("call_OutgoingCallStart");
  Note("call_OutgoingCallStart " + std::to_string(request->kind) + " " + std::to_string(value));
  if (!g_pending_m2.outgoingStartOk || g_pending_m2.outgoingActive) return false;
  g_pending_m2.outgoingRequest = *request;
  g_pending_m2.outgoingValue = value;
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

uint32_t call_IsSecureChannel(uint16_t) {
  PLACEHOLDER("call_IsSecureChannel");
  return g_pending_m2.secure;
}

void call_FreeServiceRequest(ServiceRequestRecord* request) {
  PLACEHOLDER("call_FreeServiceRequest");
  Note("call_FreeServiceRequest");
  if (request == nullptr) return;
  sys_Free(request->payload);
  sys_Free(request);
}

void call_DataRequestHandedOver() {
  PLACEHOLDER("call_DataRequestHandedOver");
  Note("call_DataRequestHandedOver");
}

void call_DataRequestEnd(uint32_t result, uint32_t detail) {
  PLACEHOLDER("call_DataRequestEnd");
  Note("call_DataRequestEnd " + std::to_string(result) + " " + std::to_string(detail));
}

uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count) {
  PLACEHOLDER("msg_StatusForRequest");
  Note("msg_StatusForRequest " + std::to_string(channel) + " " + std::to_string(record) + " " + std::to_string(value) +
       " " + std::to_string(type));
  *number = g_pending_m2.statusNumber;
  *count = g_pending_m2.statusCount;
  return g_pending_m2.statusResult;
}

void msg_StatusTypeClear() {
  PLACEHOLDER("msg_StatusTypeClear");
  Note("msg_StatusTypeClear");
}
