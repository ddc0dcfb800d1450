#include "calls/pending_m3.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallPendingM3Fake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

CallPendingM3Fake* call_PendingM3Fake() { return &g; }
void call_PendingM3TestReset() { g = {}; }

void msg_DataPathTransferEvent(uint32_t event, uint32_t code) {
  PLACEHOLDER("msg_DataPathTransferEvent");
  Record("msg_DataPathTransferEvent " + Num(event) + " " + Num(code));
}
void msg_DataPathClearSlotFields() {
  PLACEHOLDER("msg_DataPathClearSlotFields");
  Record("msg_DataPathClearSlotFields");
}
uint8_t msg_StatusForRequest(uint16_t, uint16_t, uint32_t, uint32_t, uint8_t* number, uint8_t* count) {
  PLACEHOLDER("msg_StatusForRequest");
  *number = g.status_number;
  *count = g.status_count;
  return 0;
}
void call_DataRequestProgress() {
  PLACEHOLDER("call_DataRequestProgress");
  Record("call_DataRequestProgress");
}
bool call_RunningDataRequestClient(uint8_t* node, uint8_t* port) {
  PLACEHOLDER("call_RunningDataRequestClient");
  if (!g.data_request_running) return false;
  *node = g.client_node;
  *port = g.client_port;
  return true;
}
