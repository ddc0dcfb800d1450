#include "calls/data_service_standins.h"

#include "cp/network/received_records.h"
#include "platform/hal/hal.h"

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
