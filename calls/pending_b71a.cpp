#include "calls/pending_b71a.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
DataPendingFake g = {{}, nullptr, 1, true, 0, {}};
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

DataPendingFake* call_DataPendingFake() { return &g; }
void call_DataPendingTestReset() { g = {{}, nullptr, 1, true, 0, {}}; }

void call_ServiceCancelPost(const ServiceCancelRequest* request) {
  PLACEHOLDER("call_ServiceCancelPost");
  g.last_cancel = *request;
  Record("call_ServiceCancelPost " + Num(request->serviceType) + " reason " + Num(request->reason) + " target " +
         Num(request->target.kind) + " mode " + Num(request->sendMode));
}

void call_ServiceCancelAbort(uint32_t serviceType) {
  PLACEHOLDER("call_ServiceCancelAbort");
  Record("call_ServiceCancelAbort " + Num(serviceType));
}

void pd_DataChannelRegister() {
  PLACEHOLDER("pd_DataChannelRegister");
  Record("pd_DataChannelRegister");
}

void pd_DataChannelUnregister() {
  PLACEHOLDER("pd_DataChannelUnregister");
  Record("pd_DataChannelUnregister");
}

uint8_t pd_DataChannelStart(const DataChannelAccessRequest* request) {
  PLACEHOLDER("pd_DataChannelStart");
  Record("pd_DataChannelStart " + Num(request->type) + " " + Num(request->optionA) + " " + Num(request->optionB) +
         " grant " + Num(reinterpret_cast<const uint8_t*>(&request->grant)[0]));
  return g.start_answer;
}

void pd_DataChannelAbort() {
  PLACEHOLDER("pd_DataChannelAbort");
  Record("pd_DataChannelAbort");
}

void pd_DataChannelReset() {
  PLACEHOLDER("pd_DataChannelReset");
  Record("pd_DataChannelReset");
}

void pd_DataSystemInfoReset() {
  PLACEHOLDER("pd_DataSystemInfoReset");
  Record("pd_DataSystemInfoReset");
}

bool pd_DataServiceAvailable() {
  PLACEHOLDER("pd_DataServiceAvailable");
  return g.available;
}

uint16_t pd_DataAccessControlGet() {
  PLACEHOLDER("pd_DataAccessControlGet");
  return g.dac;
}

void pd_DataAccessControlSet(uint16_t dac) {
  PLACEHOLDER("pd_DataAccessControlSet");
  g.dac = dac;
  Record("pd_DataAccessControlSet " + Num(dac));
}
