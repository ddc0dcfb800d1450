#include "tests/doubles/calls/short_data_recorder.h"

namespace {

ShortDataPathFake g_recorder;

void Call(const DataJobProgressOps* ops, uint32_t code) {
  if (ops == nullptr) return;
  const DataJobProgressFn fns[] = {ops->sending, ops->notSent, ops->sent, ops->ended};
  if (code < 4 && fns[code] != nullptr) fns[code](code);
}

void Keep(bool prepared, const ShortDataRequest* request, const uint8_t* data, uint32_t length,
          const DataJobProgressOps* ops, const uint8_t* head, uint32_t headLength) {
  ShortDataPathRecord r{prepared, 0xFFFF, 0, 0, 0, {}, {}, ops};
  if (request != nullptr) {
    r.channel = request->channel;
    r.timeWord = request->timeWord;
    r.classWord = request->classWord;
    r.kind = request->kind;
  }
  if (data != nullptr) r.data.assign(data, data + length);
  if (head != nullptr) r.record.assign(head, head + headLength);
  g_recorder.sent.push_back(r);
  for (const uint32_t code : g_recorder.script) Call(ops, code);
}

void Push(const ShortDataRequest* request, const DataJobProgressOps* ops) {
  Keep(false, request, request->data, request->length, ops, nullptr, 0);
}

void Prepared(const uint8_t* record, uint32_t length, const DataJobProgressOps* ops, const uint8_t* head,
              uint32_t headLength) {
  Keep(true, nullptr, record, length, ops, head, headLength);
}

constexpr ShortDataEntries kRecorder = {Push, Prepared};

}  // namespace

ShortDataPathFake* call_ShortDataPathFake() { return &g_recorder; }

void call_ShortDataPathReset() {
  g_recorder = {};
  msg_ShortDataEntriesTestSet(&kRecorder);
}

void call_ShortDataPathComplete(uint32_t code) {
  if (!g_recorder.sent.empty()) Call(g_recorder.sent.back().ops, code);
}
