#include "pers/services/sentence_query.h"

#include <cstring>

#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "pers/services/data_jobs.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kCodeChars = 5;
constexpr uint32_t kAddressChars = 8;
constexpr uint32_t kLongRequest = 14;  // code, ',' and the address
constexpr uint32_t kQueryBytes = 20;
constexpr uint32_t kRequestHead = 24;
constexpr uint32_t kChannelRecord = 8;
constexpr uint8_t kSentenceClass = 0x44;
constexpr uint32_t kReplyIn = 1u << 0;
constexpr uint32_t kDelayDone = 1u << 1;

struct State {
  SentenceQueryState state = SENTENCE_QUERY_IDLE;
  char address[kAddressChars] = {};
  char code[kCodeChars] = {};
  uint8_t pending = 0;
  uint8_t noAddress = 1;
  uint8_t* query = nullptr;  // 20 bytes
  uint8_t* reply = nullptr;  // PERS_SENTENCE_REPLY_MAX bytes, once per query
  uint32_t replyLength = 0;
  uint8_t echoedNoAddress = 0;
  uint8_t* request = nullptr;   // the prepared request while it is submitted
  char* addressBuffer = nullptr;  // 8 characters
  SwTimer* delayTimer = nullptr;
  SwTimer* timeoutTimer = nullptr;
  uint32_t progress = 0;
  uint32_t staleEvents = 0;
  uint32_t headerResets = 0;
};
State g;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The transmit path's progress: code 0 nothing, 1 and 3 end, 2 sent. It may
// call from another task, so the event is posted.
void PostStep(uint32_t event) {
  void* args = sys_PostCall(TASK_PERS, [](void* a) { pers_SentenceQueryStep(*static_cast<uint32_t*>(a)); },
                            sizeof event);
  std::memcpy(args, &event, sizeof event);
  sys_PostCommit(TASK_PERS);
}
void ProgressNothing(uint32_t) {}
void ProgressEnded(uint32_t) { PostStep(SENTENCE_EVENT_END); }
void ProgressSent(uint32_t) { PostStep(SENTENCE_EVENT_SENT); }
constexpr DataJobProgressOps kProgress = {ProgressNothing, ProgressEnded, ProgressSent, ProgressEnded, nullptr};

void SendStart() {
  alignas(8) uint8_t m[PERS_SENTENCE_START_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {PERS_SENTENCE_START_BYTES, PERS_MSG_SENTENCE_QUERY_START, MSG_KIND_PLAIN};
  std::memcpy(m + PERS_SENTENCE_START_AT_QUERY, g.query, PERS_SENTENCE_START_QUERY_BYTES);
  sys_PutBe32(m + PERS_SENTENCE_START_AT_CALLBACK, PERS_FIX_CALLBACK_SENTENCE_QUERY);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void BuildQuery() {
  if (g.query == nullptr) g.query = static_cast<uint8_t*>(sys_Malloc(kQueryBytes));
  std::memset(g.query, 0, kQueryBytes);
  g.query[0] = '$';
  std::memcpy(g.query + 1, g.code, kCodeChars);
  g.query[6] = '*';
  g.query[7] = 1;
  sys_PutBe16(g.query + 8, kCodeChars);
  g.query[10] = g.noAddress;
}

void Begin() {
  g.state = SENTENCE_QUERY_WAITING;
  BuildQuery();
  g.pending = 0;
  SendStart();
  const uint32_t delay = pers_LocationPollReplyDelay();
  if (delay == 0) {
    sys_SendEvent(TASK_PERS, PERS_EVT_SENTENCE_DELAY_DONE, 0);
  } else {
    if (g.delayTimer == nullptr) g.delayTimer = sys_TimerCreateEvent(PERS_EVT_SENTENCE_DELAY_DONE, TASK_PERS);
    sys_TimerStart(g.delayTimer, delay);
  }
  uint32_t timeout = pers_PositionSentenceTimeout();
  if (delay >= timeout) timeout = delay + 5;
  if (g.timeoutTimer != nullptr) {
    log_Error(PERS_LOG_SENTENCE_TIMER_LEFT, HAL_HERE(), 0, 0);
  } else {
    g.timeoutTimer = sys_TimerCreateEvent(PERS_EVT_SENTENCE_TIMEOUT, TASK_PERS);
    sys_TimerStart(g.timeoutTimer, timeout);
  }
  g.progress = 0;
}

void Submit() {
  g.state = SENTENCE_QUERY_SENDING;
  sys_TimerDelete(&g.timeoutTimer);
  sys_SendEvent(TASK_PERS, PERS_EVT_SENTENCE_QUERY_STOP, 0);
  if (g.addressBuffer == nullptr) g.addressBuffer = static_cast<char*>(sys_Malloc(kAddressChars));
  std::memcpy(g.addressBuffer, g.echoedNoAddress != 0 ? pers_ShortDataAddressDefault() : g.address, kAddressChars);
  const uint32_t length = g.reply != nullptr ? g.replyLength : 0;
  sys_Free(g.request);
  g.request = static_cast<uint8_t*>(sys_Malloc(kRequestHead + length));
  std::memset(g.request, 0, kRequestHead);
  sys_PutBe32(g.request + 4, length);
  std::memcpy(g.request + 8, g.addressBuffer, kAddressChars);
  g.request[20] = kSentenceClass;
  const uint8_t option = pers_LocationOption14515() ? 1 : 0;
  g.request[22] = option;
  g.request[23] = option;
  if (length != 0) std::memcpy(g.request + kRequestHead, g.reply, length);
  uint8_t record[kChannelRecord] = {};
  uint16_t mode = 0;
  pers_ShortDataChannelMode(&mode);
  sys_PutBe16(record, mode);
  sys_PutBe32(record + 4, pers_ShortDataTimeWord());
  call_SendDataRequestEx(g.request, kRequestHead + length, &kProgress, record, sizeof record);
}

void Cleanup() {
  g.state = SENTENCE_QUERY_IDLE;
  if (g.timeoutTimer != nullptr) sys_SendEvent(TASK_PERS, PERS_EVT_SENTENCE_QUERY_STOP, 0);
  sys_Free(g.reply);
  g.reply = nullptr;
  g.replyLength = 0;
  sys_Free(g.addressBuffer);
  g.addressBuffer = nullptr;
  sys_Free(g.request);
  g.request = nullptr;
  if (g.delayTimer != nullptr) sys_TimerDelete(&g.delayTimer);
  sys_Free(g.query);
  g.query = nullptr;
  if (g.timeoutTimer != nullptr) sys_TimerDelete(&g.timeoutTimer);
  g.progress = 0;
  g.pending = 0;
}

// A 0x1424 / 0x1425 posted for an earlier query while this query's timer of
// that kind runs: acting on it would cut this query short.
bool Stale(SwTimer* timer, uint16_t id) {
  if (timer == nullptr || sys_TimerIsRunning(timer) == 0) return false;
  ++g.staleEvents;
  log_Error(PERS_LOG_SENTENCE_STALE, HAL_HERE(), id, g.staleEvents);
  return true;
}

}  // namespace

void pers_SentenceQueryRequest(TaskMessage* m) {
  if (m->size < PERS_SENTENCE_REQUEST_BYTES) return;
  if (!pers_IsLocationReportingOn() || !gps_IsReceiverInUse()) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  const char* text = reinterpret_cast<const char*>(b + PERS_SENTENCE_REQUEST_AT_TEXT);
  const uint32_t length = sys_GetBe16(b + PERS_SENTENCE_REQUEST_AT_COUNT);
  g.noAddress = 1;
  if (length <= 4 || length > kLongRequest || g.pending != 0) return;
  for (uint32_t i = 0; i < kCodeChars; ++i)
    if (!IsLetter(text[i])) return;
  char address[kAddressChars] = {};
  uint8_t noAddress = 1;
  if (length == kLongRequest) {
    if (text[kCodeChars] != ',') return;
    for (uint32_t i = 0; i < kAddressChars; ++i) {
      const char c = text[kCodeChars + 1 + i];
      if (!IsLetter(c) && !IsDigit(c)) return;
      address[i] = c;
    }
    noAddress = 0;
  }
  std::memcpy(g.code, text, kCodeChars);
  std::memcpy(g.address, address, kAddressChars);
  g.noAddress = noAddress;
  g.pending = 1;
  pers_SentenceQueryStep(SENTENCE_EVENT_START);
}

void pers_SentenceQueryDelayDone() {
  if (Stale(g.delayTimer, PERS_EVT_SENTENCE_DELAY_DONE)) return;
  g.progress |= kDelayDone;
  pers_SentenceQueryStep(SENTENCE_EVENT_PROGRESS);
}

void pers_SentenceQueryTimeout() {
  if (Stale(g.timeoutTimer, PERS_EVT_SENTENCE_TIMEOUT)) return;
  pers_SentenceQueryStep(SENTENCE_EVENT_END);
}

void pers_SentenceQueryReplyIn() {
  g.progress |= kReplyIn;
  pers_SentenceQueryStep(SENTENCE_EVENT_PROGRESS);
}

void pers_SentenceQueryStep(uint32_t event) {
  switch (g.state) {
    case SENTENCE_QUERY_IDLE:
      if (event == SENTENCE_EVENT_START) Begin();
      return;
    case SENTENCE_QUERY_WAITING:
      if (event == SENTENCE_EVENT_PROGRESS && g.progress == (kReplyIn | kDelayDone)) return Submit();
      if (event == SENTENCE_EVENT_END) return Cleanup();
      return;
    case SENTENCE_QUERY_SENDING:
      if (event == SENTENCE_EVENT_START || event == SENTENCE_EVENT_SENT || event == SENTENCE_EVENT_END)
        return Cleanup();
      break;
  }
  log_Error(PERS_LOG_SENTENCE_BAD_EVENT, HAL_HERE(), g.state, event);
}

void pers_SentenceQueryReplyCallback(const uint8_t* record) {
  void* args = sys_PostCall(
      TASK_PERS, [](void* a) { pers_SentenceQueryReplyStore(static_cast<const uint8_t*>(a)); },
      PERS_SENTENCE_REPLY_RECORD);
  std::memcpy(args, record, PERS_SENTENCE_REPLY_RECORD);
  sys_PostCommit(TASK_PERS);
}

void pers_SentenceQueryReplyStore(const uint8_t* record) {
  if (g.state != SENTENCE_QUERY_WAITING) return;
  // One buffer of the record's room per query: a later, longer reply and a
  // length word above 128 both stay inside it.
  uint32_t length = sys_GetBe16(record);
  if (length > PERS_SENTENCE_REPLY_MAX) length = PERS_SENTENCE_REPLY_MAX;
  g.replyLength = length;
  if (length != 0) {
    if (g.reply == nullptr) g.reply = static_cast<uint8_t*>(sys_Malloc(PERS_SENTENCE_REPLY_MAX));
    std::memcpy(g.reply, record + 2, length);
  }
  g.echoedNoAddress = record[130];
  sys_SendEvent(TASK_PERS, PERS_EVT_SENTENCE_REPLY_IN, 0);
}

void pers_SentenceQueryResetHeader() {
  g.pending = 0;
  g.code[0] = 0;
  g.noAddress = 1;
  ++g.headerResets;
}

SentenceQueryState pers_SentenceQueryState() { return g.state; }
uint32_t pers_SentenceQueryStaleEvents() { return g.staleEvents; }
uint32_t pers_SentenceQueryHeaderResets() { return g.headerResets; }
void pers_SentenceQueryTestReset() { g = State{}; }
