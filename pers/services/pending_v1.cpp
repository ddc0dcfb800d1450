#include "pers/services/pending_v1.h"

#include "platform/hal/hal.h"

namespace {
PendingV1Fake g;

void Call(const DataJobProgressOps* ops, uint32_t code) {
  if (ops == nullptr) return;
  const DataJobProgressFn fns[] = {ops->sending, ops->notSent, ops->sent, ops->ended};
  if (code < 4 && fns[code] != nullptr) fns[code](code);
}
}  // namespace

PendingV1Fake* pers_PendingV1Fake() { return &g; }
void pers_PendingV1Reset() { g = {}; }

void pers_PendingTxComplete(uint32_t code) {
  if (!g.sent.empty()) Call(g.sent.back().ops, code);
}

void call_SendDataRequest(const ShortDataRequest* request, const DataJobProgressOps* ops) {
  PLACEHOLDER("call_SendDataRequest");
  PendingTxRecord r{request->channel, request->timeWord, request->classWord, request->kind, {}, ops};
  if (request->data != nullptr) r.data.assign(request->data, request->data + request->length);
  g.sent.push_back(r);
  for (const uint32_t code : g.script) Call(ops, code);
}

void call_SendDataRequestEx(const uint8_t* request, uint32_t length, const DataJobProgressOps* ops,
                            const uint8_t* channelRecord, uint32_t recordLength) {
  PLACEHOLDER("call_SendDataRequestEx");
  (void)channelRecord, (void)recordLength;
  PendingTxRecord r{0xFFFF, 0, 0, 0, {}, ops};
  if (request != nullptr) r.data.assign(request, request + length);
  g.sent.push_back(r);
  for (const uint32_t code : g.script) Call(ops, code);
}

bool pers_IsReportCycleActive() {
  PLACEHOLDER("pers_IsReportCycleActive");
  return g.cycleActive;
}

void pers_SentenceQueryHeaderReset() {
  PLACEHOLDER("pers_SentenceQueryHeaderReset");
  ++g.headerResets;
}
