#include "calls/short_data_path_standins.h"

#include "platform/hal/hal.h"

namespace {
ShortDataPathFake g;

void Call(const DataJobProgressOps* ops, uint32_t code) {
  if (ops == nullptr) return;
  const DataJobProgressFn fns[] = {ops->sending, ops->notSent, ops->sent, ops->ended};
  if (code < 4 && fns[code] != nullptr) fns[code](code);
}
}  // namespace

ShortDataPathFake* call_ShortDataPathFake() { return &g; }
void call_ShortDataPathReset() { g = {}; }

void call_ShortDataPathComplete(uint32_t code) {
  if (!g.sent.empty()) Call(g.sent.back().ops, code);
}

void call_SendDataRequest(const ShortDataRequest* request, const DataJobProgressOps* ops) {
  PLACEHOLDER("call_SendDataRequest");
  ShortDataPathRecord r{false, request->channel, request->timeWord, request->classWord, request->kind, {}, {}, ops};
  if (request->data != nullptr) r.data.assign(request->data, request->data + request->length);
  g.sent.push_back(r);
  for (const uint32_t code : g.script) Call(ops, code);
}

void call_SendDataRequestEx(const uint8_t* request, uint32_t length, const DataJobProgressOps* ops,
                            const uint8_t* channelRecord, uint32_t recordLength) {
  PLACEHOLDER("call_SendDataRequestEx");
  ShortDataPathRecord r{true, 0xFFFF, 0, 0, 0, {}, {}, ops};
  if (request != nullptr) r.data.assign(request, request + length);
  if (channelRecord != nullptr) r.record.assign(channelRecord, channelRecord + recordLength);
  g.sent.push_back(r);
  for (const uint32_t code : g.script) Call(ops, code);
}
