#include "serial_cmd/text_send.h"

#include <cstdio>
#include <cstring>

#include "calls/activity_stack.h"
#include "calls/data_support.h"
#include "calls/session_slots.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/text_service.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kSubtypeTrunked = 5;
constexpr uint32_t kDataRequestKind = 3;
constexpr uint8_t kDataRequestType = 68;
constexpr uint32_t kCloseReason = 10;
constexpr uint32_t kHeadBytes = 8;

struct Module {
  uint32_t node;             // requester of the request being started
  uint32_t port;
  ScpTextDoneFn completion;  // of the running request (data paths)
  uint8_t reported;          // a result went for the running request
  uint8_t answered;          // its send outcome was taken; later ones are not its
  uint8_t callback_ran;      // its call-back ran (it runs once)
  uint8_t hold_off;          // the request module's hold-off flag
};
Module g = {};

void Result(uint32_t kind, uint32_t detail) {
  scp_SendRequestResult(static_cast<uint8_t>(g.node), static_cast<uint8_t>(g.port), kind, detail);
  g.reported = 1;
}

// After an outcome: the type-4 activity closes; the completion runs once.
void Finish() {
  uint32_t result = call_GetTopActivityType();
  if (result == SCP_TEXT_ACTIVITY_TYPE) result = call_RequestActivityClose(kCloseReason);
  const ScpTextDoneFn fn = g.completion;
  g.completion = nullptr;
  if (fn != nullptr) {
    g.callback_ran = 1;
    fn(result);
  }
}

// Ends the request's type-4 activity when it is the current one.
void CloseActivity() {
  if (call_GetTopActivityType() == SCP_TEXT_ACTIVITY_TYPE) (void)call_RequestActivityClose(kCloseReason);
}

uint32_t DetailOf(uint32_t code) {
  switch (code) {
    case 2:
      return 5;
    case 3:
    case 4:
      return 6;
    case 5:
      return 7;
    case 6:
      return 8;
    case 7:
      return 10;
    case 8:
      return 2;
    default:
      return 9;
  }
}

// The five send operations, as both send paths call them: a value that is
// not 0 stands for the path's record (the data path's waiting flag after the
// transmission, its confirmation at the end). A request takes one outcome:
// the data path goes on reporting after the first (a transmission is
// followed by its result flags), and a second answer would contradict the
// first.
void OpNothing(uint32_t) {}
void OpFailure(uint32_t code) {
  if (g.answered != 0) return;
  g.answered = 1;
  if (code == 0) {
    log_Error(SCP_LOG_TEXT_FAILURE_ZERO, HAL_HERE(), 0, 0);
  } else {
    Result(5, DetailOf(code));
  }
  Finish();
}
void OpAbort(uint32_t record) {
  if (record != 0 || g.answered != 0) return;
  g.answered = 1;
  Result(3, 0);
  Finish();
}
void OpDone(uint32_t record) {
  if (g.answered != 0) return;
  g.answered = 1;
  const uint32_t type = call_GetTopActivityType();
  if (record != 0) {
    Result(4, 0);
  } else if (type == 0 || type == SCP_TEXT_ACTIVITY_TYPE) {
    Result(5, 1);
  }
  Finish();
}
constexpr DataJobProgressOps kDataOps = {OpNothing, OpFailure, OpAbort, OpFailure, OpDone};

// The trunking short message service's outcomes: a delivery is a send done
// with its record.
void TrkDelivered(uint32_t) { OpDone(1); }
constexpr TextSendCallbacks kTrkOps = {nullptr, OpFailure, TrkDelivered, OpFailure, TrkDelivered};

// The text as a prepared short data record (its 24-byte head, then the
// text) and the record's 8-byte head, handed to the short data bridge.
void SendOverData(const ScpTextRequest* r) {
  const uint32_t length = static_cast<uint32_t>(strnlen(r->text, SCP_TEXT_MAX));
  uint8_t record[SD_PREPARED_HEAD + SCP_TEXT_MAX] = {};
  sys_PutBe32(record + 4, length);
  // The destination: the id as eight decimal digits, or the text when the
  // id is 0 (zero-filled when shorter).
  char destination[SD_ADDRESS_CHARS + 1] = {};
  if (r->dest_id != 0) {
    snprintf(destination, sizeof destination, "%08u", static_cast<unsigned>(r->dest_id % 100000000u));
  } else {
    std::memcpy(destination, r->dest_text, SD_ADDRESS_CHARS);
  }
  std::memcpy(record + 8, destination, SD_ADDRESS_CHARS);
  sys_PutBe32(record + 16, kDataRequestKind);
  record[20] = kDataRequestType;
  record[21] = r->flag;  // a group or all-unit destination: no unit address
  // The confirm marks as the bridge gives its own kind-3 records: A the data
  // path's default confirm byte (0x10921), B (read on sub-type 6 channels) 0.
  record[22] = msg_DataPathFlagB();
  record[23] = 0;
  std::memcpy(record + SD_PREPARED_HEAD, r->text, length);
  // The head: the request's channel and the current short data time word.
  uint8_t head[kHeadBytes] = {};
  sys_PutBe16(head, r->channel);
  sys_PutBe32(head + 4, pers_ShortDataTimeWord());
  msg_ShortDataRequestPrepared(record, SD_PREPARED_HEAD + length, &kDataOps, head, sizeof head);
}

void RunCallback(const ScpTextRequest* r) {
  if (r->callback == nullptr || g.callback_ran != 0) return;
  g.callback_ran = 1;
  r->callback(call_GetTopActivityType());
}

// Activity operations.
void Started(void* user, uint32_t) {
  auto* r = static_cast<ScpTextRequest*>(user);
  g.node = r->node;
  g.port = r->port;
  g.reported = 0;
  g.answered = 0;
  g.callback_ran = 0;
  const bool valid = cfg_GetChannelSubtype(r->channel) != 0;
  if (valid && cfg_GetChannelSubtype(r->channel) == kSubtypeTrunked) {
    trk_ShortMessageSend(r->dest_id, r->flag != 0, reinterpret_cast<const uint8_t*>(r->text),
                         static_cast<uint32_t>(strnlen(r->text, SCP_TEXT_MAX)), &kTrkOps);
    return;
  }
  const uint32_t kind = valid ? cfg_GetChannelDataKind(r->channel) : 0;
  // A request that goes nowhere still ends its activity, so the requests
  // queued behind it run.
  if (kind == 0) {
    Result(5, 2);
    RunCallback(r);
    return CloseActivity();
  }
  if (kind > 2) {
    g.reported = 1;  // no result for these kinds, not even the activity's end
    return CloseActivity();
  }
  g.completion = r->callback;
  if (kind == 2) return OpFailure(8);
  if (!msg_DataReady()) return OpFailure(2);
  SendOverData(r);
}
void Finished(uint32_t, uint32_t, void* user, uint32_t) {
  // An outcome already reported is not contradicted by the activity's end.
  if (g.reported == 0) Result(5, 6);
  RunCallback(static_cast<ScpTextRequest*>(user));
}
uint32_t Yield(uint32_t, uint32_t, void*) { return 1; }
void Rejected(uint32_t, uint32_t, void* user) {
  Result(5, 5);
  RunCallback(static_cast<ScpTextRequest*>(user));
}
constexpr CallActivityOps kActivityOps = {Started, Finished, nullptr, Yield, Rejected, nullptr, nullptr, nullptr};

}  // namespace

void scp_TextRequestStart(uint16_t channel, uint32_t node, uint32_t port, const char* text, uint32_t dest_id,
                          const char* dest_text, uint8_t flag, ScpTextDoneFn callback) {
  auto* r = static_cast<ScpTextRequest*>(sys_Malloc(sizeof(ScpTextRequest)));
  std::memset(r, 0, sizeof *r);
  if (text != nullptr) std::memcpy(r->text, text, strnlen(text, SCP_TEXT_MAX));
  r->dest_id = dest_id;
  if (dest_text != nullptr) std::memcpy(r->dest_text, dest_text, strnlen(dest_text, SCP_TEXT_DEST_MAX));
  r->flag = flag;
  r->callback = callback;
  r->node = node;
  r->port = port;
  r->channel = channel;
  (void)call_PushActivity(channel, SCP_TEXT_ACTIVITY_TYPE, node, port, r, &kActivityOps);
}

void scp_SendRequestResult(uint8_t node, uint8_t port, uint32_t kind, uint32_t detail) {
  alignas(TaskMessage) uint8_t b[PERS_SERVICE_RESULT_BYTES] = {};
  pers_ServiceResultPut(b, PERS_SERVICE_RESULT_ID,
                        {{node, port, sys_LocalNodeId(), sys_LocalPortId()}, 1, kind, detail});
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void scp_TextRequestFromMessage(const TaskMessage* m) {
  if (m->size < SCP_TEXT_RECORD_MIN) {
    log_Error(SCP_LOG_TEXT_RECORD_SHORT, HAL_HERE(), m->size, SCP_TEXT_RECORD_MIN);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  char dest[SCP_TEXT_DEST_MAX + 1] = {};
  std::memcpy(dest, b + 24, SCP_TEXT_DEST_MAX);
  char text[SCP_TEXT_MAX + 1] = {};
  std::memcpy(text, b + 33, SCP_TEXT_MAX);
  scp_TextRequestStart(sys_GetBe16(b + 12), b[8], b[9], text, sys_GetBe32(b + 20), dest, b[194], nullptr);
}

void scp_RequestHoldOffExpired() { g.hold_off = 0; }
uint8_t* scp_RequestHoldOffFlag() { return &g.hold_off; }
uint32_t scp_RequestNoOp(uint32_t x) { return x; }
uint32_t scp_RequestSlotRelease(uint32_t handle) {
  if (call_SessionSlotIsFree(handle)) return handle;
  return call_SessionSlotRelease(handle);
}
uint32_t scp_RequestSlotReleaseOp(uint32_t handle) { return scp_RequestSlotRelease(handle); }
