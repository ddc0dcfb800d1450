#include "calls/pending_m1.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

PendingFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

PendingFake* call_PendingFake() { return &g; }
void call_PendingTestReset() { g = {}; }

void msg_DataPathReset() {
  PLACEHOLDER("msg_DataPathReset");
  Record("msg_DataPathReset");
  g.transfer_busy = false;
}

bool msg_DataTransferCancel() {
  PLACEHOLDER("msg_DataTransferCancel");
  Record("msg_DataTransferCancel");
  return g.transfer_cancel;
}

bool msg_DataTransferBusy() {
  PLACEHOLDER("msg_DataTransferBusy");
  return g.transfer_busy;
}

void msg_DataTransferNoRepeat() {
  PLACEHOLDER("msg_DataTransferNoRepeat");
  Record("msg_DataTransferNoRepeat");
}

bool msg_DataPathAccepts(uint16_t) {
  PLACEHOLDER("msg_DataPathAccepts");
  return !g.path_refuses;
}

void msg_DataCallPush(ServiceRequestRecord* request) {
  PLACEHOLDER("msg_DataCallPush");
  Record("msg_DataCallPush " + Num(request != nullptr ? request->serviceClass : 0));
  g.data_call_state = 5;
}

bool msg_DataCallBusy() {
  PLACEHOLDER("msg_DataCallBusy");
  return g.data_call_state != 0;
}

uint32_t msg_DataCallState() {
  PLACEHOLDER("msg_DataCallState");
  return g.data_call_state;
}

void msg_DataCallSetState(uint32_t state) {
  PLACEHOLDER("msg_DataCallSetState");
  Record("msg_DataCallSetState " + Num(state));
  g.data_call_state = state;
}

void msg_DataCallReport() {
  PLACEHOLDER("msg_DataCallReport");
  Record("msg_DataCallReport");
  g.data_call_state = 0;
}

void msg_DataCallReset() {
  PLACEHOLDER("msg_DataCallReset");
  Record("msg_DataCallReset");
  g.data_call_state = 0;
}

void call_StatusTransferInit() {
  PLACEHOLDER("call_StatusTransferInit");
  Record("call_StatusTransferInit");
}

void call_OutgoingCallInit() {
  PLACEHOLDER("call_OutgoingCallInit");
  Record("call_OutgoingCallInit");
}

bool call_OutgoingCallCancel() {
  PLACEHOLDER("call_OutgoingCallCancel");
  Record("call_OutgoingCallCancel");
  return false;
}

void call_OutgoingCallRepeatNow() {
  PLACEHOLDER("call_OutgoingCallRepeatNow");
  Record("call_OutgoingCallRepeatNow");
}

void call_ServiceOptionsInit() {
  PLACEHOLDER("call_ServiceOptionsInit");
  Record("call_ServiceOptionsInit");
}

void call_LoadNetworkServiceOptions(uint16_t network) {
  PLACEHOLDER("call_LoadNetworkServiceOptions");
  Record("call_LoadNetworkServiceOptions " + Num(network));
}

void call_ServiceOptionsSetPathFlag() {
  PLACEHOLDER("call_ServiceOptionsSetPathFlag");
  Record("call_ServiceOptionsSetPathFlag");
}

bool call_IsSessionNotIdle() {
  PLACEHOLDER("call_IsSessionNotIdle");
  return g.session_not_idle;
}

uint32_t call_IsSecureChannel(uint16_t) {
  PLACEHOLDER("call_IsSecureChannel");
  return g.secure;
}

bool call_SessionSlotAddressCheck(uint16_t) {
  PLACEHOLDER("call_SessionSlotAddressCheck");
  return !g.address_refused;
}

void call_SessionSlotEndCurrent() {
  PLACEHOLDER("call_SessionSlotEndCurrent");
  Record("call_SessionSlotEndCurrent");
}

void pers_SetExclusiveIndications(uint32_t on) {
  PLACEHOLDER("pers_SetExclusiveIndications");
  Record("pers_SetExclusiveIndications " + Num(on));
}

bool call_StartDataSlot(uint32_t type, void* request, DataSlotStartedFn startedFn, DataSlotResultFn resultFn,
                        uint8_t* slot) {
  PLACEHOLDER("call_StartDataSlot");
  Record("call_StartDataSlot " + Num(type));
  if (g.data_slot_refused) return false;
  g.slot_started = startedFn;
  g.slot_result = resultFn;
  g.slot_request = request;
  if (slot != nullptr) *slot = g.data_slot;
  return true;
}
