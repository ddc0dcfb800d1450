#include "calls/data_service_standins.h"

#include "cp/network/received_records.h"
#include "platform/hal/hal.h"

void msg_DataTimerStop() {
  PLACEHOLDER("msg_DataTimerStop");
  cp_DataQueueLow()->fill = 0;
}
void msg_DataQueueRelease() {
  PLACEHOLDER("msg_DataQueueRelease");
  cp_DataQueueHigh()->fill = 0;
}
bool msg_DataRecordLength(const char* record, uint32_t* out) {
  PLACEHOLDER("msg_DataRecordLength");
  *out = 0;
  uint32_t v = 0;
  if (record[0] != 's') return false;
  for (int i = 1; i <= 2; i++) {
    const char c = record[i];
    uint32_t d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    v = v << 4 | d;
  }
  *out = v;
  return true;
}
bool msg_DataReady() {
  PLACEHOLDER("msg_DataReady");
  return true;
}
uint32_t call_SelectChannel(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("call_SelectChannel");
  return 0;
}
uint32_t msg_DataSend(uint32_t, uint32_t, uint32_t, const void*) {
  PLACEHOLDER("msg_DataSend");
  return 0;
}

namespace {
MsgDataRequest g_last_request;
const MsgDataOps* g_last_ops;
char g_last_text[161];
}  // namespace

void msg_DataRequest(const MsgDataRequest* request, const MsgDataOps* ops) {
  PLACEHOLDER("msg_DataRequest");
  g_last_ops = ops;
  g_last_request = *request;
  const uint32_t n = request->length < sizeof g_last_text - 1 ? request->length : sizeof g_last_text - 1;
  for (uint32_t i = 0; i < n; ++i) g_last_text[i] = request->data[i];
  g_last_text[n] = 0;
  g_last_request.data = g_last_text;
}
const MsgDataRequest* msg_DataRequestLast() { return &g_last_request; }
const MsgDataOps* msg_DataRequestLastOps() { return g_last_ops; }
void msg_DataRequestFakeReset() {
  g_last_request = {};
  g_last_ops = nullptr;
}
bool call_SessionSlotIsFree(uint32_t) {
  PLACEHOLDER("call_SessionSlotIsFree");
  return false;
}
uint32_t call_SessionSlotRelease(uint32_t) {
  PLACEHOLDER("call_SessionSlotRelease");
  return 0;
}
