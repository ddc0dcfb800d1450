#include "location/requests/request_sequencer.h"

#include <cstring>

#include "calls/call_pending.h"
#include "calls/call_requests.h"
#include "calls/data_support.h"
#include "calls/indications.h"
#include "calls/message_service.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "messages/pers.h"
#include "pers/status/small_services.h"
#include "platform/hal/hal.h"
#include "serial_cmd/text_send.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kRowCount = 0x150FF;
constexpr uint32_t kFieldKind = 0x15000;
constexpr uint32_t kFieldTarget = 0x15001;
constexpr uint32_t kFieldCallType = 0x15002;
constexpr uint32_t kFieldSecondValue = 0x15003;
constexpr uint32_t kFieldNetworkCode = 0x15004;

// The request result of a request that could not be made.
constexpr uint32_t kResultKind = 1;
constexpr uint32_t kResultRefused = 8;
// 0x1C48's kind of the sequencer's answers.
constexpr uint32_t kAnswerKind = 5;

constexpr uint8_t kCodeSelectMax = 98;

using StepFn = void (*)();

struct State {
  uint32_t running;
  uint32_t step;
  const StepFn* table;
  uint8_t node, port;
  LocRequestRecord r;
  uint32_t starts;
};
State g;

uint32_t Read(uint32_t id, uint16_t row) { return db_ReadField(nullptr, id, row, 0, 32, 0, 0); }

bool HasText() { return g.r.text[0] != '\0'; }

void Post(uint16_t event) { sys_SendEvent(TASK_PERS, event, 0); }
void PostNext() { Post(LOC_SEQ_EVENT_NEXT); }
void PostFail() { Post(LOC_SEQ_EVENT_FAIL); }

void End() {
  g.running = 0;
  g.step = 0;
}

void Answer(uint32_t code) { scp_SendRequestResult(g.node, g.port, kAnswerKind, code); }

uint16_t CurrentChannel() { return cp_SelectedChannelGet(); }

// ---- Call set-up and its progress ------------------------------------------------------

// While the request is at its call set-up or channel check, the call's
// progress moves it on (granted, resumed) or ends it (ended, superseded);
// the call services' own operations run first.
bool InCallSteps() { return g.running != 0 && (g.step == 1 || g.step == 2); }

template <const SessionOps* Base>
struct Progress {
  static void Granted(uint32_t h, uint32_t node, uint32_t port) {
    Base->granted(h, node, port);
    if (InCallSteps()) PostNext();
  }
  static void Ended(uint32_t h, uint32_t reason, uint32_t node, uint32_t port) {
    Base->ended(h, reason, node, port);
    if (InCallSteps()) PostFail();
  }
  static void Resumed(uint32_t h, uint32_t node, uint32_t port) {
    Base->resumed(h, node, port);
    if (InCallSteps()) PostNext();
  }
  static void Superseded(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    if (InCallSteps()) PostFail();
  }
  static constexpr SessionOps kOps = {Granted, Ended, nullptr, Resumed, Superseded};
};

// A failed call request (2) ends the request; every result also goes to the
// requester as the call services report it.
void CallDone(uint32_t result, uint32_t handle, uint32_t node, uint32_t port, uint32_t user) {
  call_CallRequestResultToPers(result, handle, node, port, user);
  if (result == CALL_OPEN_REFUSED) PostFail();
}

void TargetCallRequest() {
  call_SubmitCallRequest(1, g.node, g.port, 0, nullptr, CallDone, &Progress<&CallSessionOps>::kOps, g.r.target, 0,
                         0, CALL_NO_CHANNEL, 0);
}

// ---- Steps ---------------------------------------------------------------------------------

void StepNext() { PostNext(); }

void StepBusyCheck() {
  if (call_IsCallPending() || call_MsgServiceReady() || pers_SessionFlagActive() == 1) {
    Answer(LOC_SEQ_RESULT_BUSY);
    End();
    return;
  }
  PostNext();
}

void StepCallSetup() {
  switch (g.r.addressingKind) {
    case 1:
      return TargetCallRequest();
    case 2:
      return call_StartAlternativeSetup(g.r.target, g.node, g.port, CallDone, &Progress<&PositionSessionOps>::kOps);
    default:
      return PostNext();
  }
}

// A channel a text can go out on: not trunked, and its entry's channel of
// kind 5.
bool TextUsable(uint16_t channel) {
  const uint32_t subtype = cfg_GetChannelSubtype(channel);
  return subtype != 5 && subtype != 6 && cfg_IsEntryChannelKind5(channel);
}

void StepChannelCheck() {
  g.r.channel = CurrentChannel();
  if (g.r.callType == 0 && !HasText()) return End();
  switch (g.r.addressingKind) {
    case 1:
      return PostNext();
    case 0:
    case 3: {
      const bool ok = HasText() ? TextUsable(g.r.channel)
                                : trk_GetCurrentNetworkIndex() == cfg_GetEntryNetwork(g.r.target);
      // Off the target's network the call request reaches it first; its
      // progress moves the request on.
      if (ok) return PostNext();
      return TargetCallRequest();
    }
    case 2: {
      bool ok;
      if (HasText()) {
        ok = TextUsable(g.r.channel);
      } else if (g.r.callType == 3) {
        ok = true;
      } else {
        const uint32_t subtype = cfg_GetChannelSubtype(g.r.channel);
        ok = (subtype == 1 && g.r.callType == 1) || (subtype == 2 && g.r.callType == 2);
      }
      return ok ? PostNext() : PostFail();
    }
    default:
      return PostFail();
  }
}

void StepCodeSelect() {
  g.r.channel = CurrentChannel();
  if (g.r.networkCode <= kCodeSelectMax) {
    const bool selected = msg_StatusSet(g.r.channel, g.r.networkCode);
    msg_StatusForward1C25(selected ? 1 : 0);
  }
  PostNext();
}

void TextDone(uint32_t) { PostNext(); }

void StepTextRequest() {
  g.r.channel = CurrentChannel();
  scp_TextRequestStart(g.r.channel, g.node, g.port, g.r.text, 0, g.r.shortText, 0, TextDone);
}

void StepFinalRequest() {
  if (g.r.secondValue != 0) {
    const uint32_t mapped = loc_RequestSeqMappedType(g.r.callType);
    uint32_t words[CALL_REQ_WORDS];
    loc_RequestSeqFinalWords(g.r, g.node, g.port, words);
    if (call_StatusOrCallRequest(words, static_cast<uint8_t>(mapped), nullptr) == 0)
      call_SendRequestResult(g.node, g.port, kResultKind, kResultRefused, mapped);
  }
  PostNext();
}

constexpr StepFn kTableA[LOC_SEQ_STEPS] = {StepBusyCheck, StepCallSetup, StepChannelCheck, StepNext,
                                           StepTextRequest};
constexpr StepFn kTableB[LOC_SEQ_STEPS] = {StepNext, StepCallSetup, StepChannelCheck, StepCodeSelect,
                                           StepFinalRequest};

void RunStep() {
  g.running = 1;
  if (g.step >= LOC_SEQ_STEPS) return End();
  g.table[g.step]();
}

void CopyText(char* out, const char* in, uint32_t max) {
  if (in == nullptr) return;
  std::memcpy(out, in, strnlen(in, max));
}

// A byte-string field of a message within its size, at most max bytes, as
// a NUL-terminated text in out (max + 1 bytes).
void MessageText(const TaskMessage* m, uint32_t at, uint32_t max, char* out) {
  std::memset(out, 0, max + 1);
  if (m->size <= at) return;
  const uint32_t n = m->size - at < max ? m->size - at : max;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(m) + at, n);
}

uint32_t U8(const TaskMessage* m, uint32_t at) { return at < m->size ? reinterpret_cast<const uint8_t*>(m)[at] : 0; }
uint32_t U16(const TaskMessage* m, uint32_t at) {
  return at + 2 <= m->size ? sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + at) : 0;
}

}  // namespace

uint32_t loc_RequestSeqMappedType(uint32_t callType) {
  if (callType == 1 || callType == 2 || callType == 4) return 1;
  return callType == 3 ? 2 : 0;
}

void loc_RequestSeqFinalWords(const LocRequestRecord& r, uint8_t node, uint8_t port,
                              uint32_t (&words)[CALL_REQ_WORDS]) {
  words[CALL_REQ_NODE] = node;
  words[CALL_REQ_PORT] = port;
  words[CALL_REQ_CHANNEL] = r.channel;
  words[CALL_REQ_VALUE] = r.secondValue;
  words[CALL_REQ_EXTRA] = r.extraValue;
  words[CALL_REQ_ADDRESSING] = r.addressingKind;
  words[CALL_REQ_RESERVED] = 0;
}

bool loc_RequestSeqStart(uint16_t channel, uint16_t row, uint8_t extra, const char* text, const char* shortText,
                         uint8_t node, uint8_t port) {
  // The row comes from another unit's message: one the table does not hold
  // is refused like a request that cannot be made, never read.
  if (!db_IsInstanceOpen(1)) {
    log_Error(LOC_LOG_SEQ_CLOSED, HAL_HERE(), row, 0);
    return false;
  }
  const uint16_t rows = db_GetRecordCount(nullptr, kRowCount);
  if (row >= rows) {
    log_Error(LOC_LOG_SEQ_ROW, HAL_HERE(), row, rows);
    call_SendRequestResult(node, port, kResultKind, kResultRefused, 0);
    return false;
  }
  if (g.running != 0) {
    call_SendRequestResult(node, port, kResultKind, kResultRefused, loc_RequestSeqMappedType(Read(kFieldCallType, row)));
    return false;
  }
  g.r = {};
  g.r.row = row;
  g.r.addressingKind = Read(kFieldKind, row);
  g.r.target = static_cast<uint16_t>(Read(kFieldTarget, row));
  g.r.channel = channel;
  g.r.callType = Read(kFieldCallType, row);
  g.r.networkCode = static_cast<uint8_t>(Read(kFieldNetworkCode, row));
  g.r.secondValue = static_cast<uint16_t>(Read(kFieldSecondValue, row));
  g.r.extraValue = extra;
  CopyText(g.r.shortText, shortText, LOC_SEQ_SHORT_TEXT_MAX);
  CopyText(g.r.text, text, LOC_SEQ_TEXT_MAX);
  g.node = node;
  g.port = port;
  g.table = HasText() || g.r.callType == 4 ? kTableA : kTableB;
  g.step = 0;
  ++g.starts;
  RunStep();
  return true;
}

void loc_RequestSeqFromMessage(TaskMessage* m) {
  (void)loc_RequestSeqStart(static_cast<uint16_t>(U16(m, NUMBERED_REQUEST_AT_CHANNEL)),
                            static_cast<uint16_t>(U8(m, NUMBERED_REQUEST_AT_ROW)),
                            static_cast<uint8_t>(U8(m, NUMBERED_REQUEST_AT_EXTRA)), nullptr, nullptr,
                            static_cast<uint8_t>(U8(m, 8)), static_cast<uint8_t>(U8(m, 9)));
}

void loc_RequestSeqFromTextMessage(TaskMessage* m) {
  char text[LOC_SEQ_TEXT_MAX + 1];
  char shortText[LOC_SEQ_SHORT_TEXT_MAX + 1];
  MessageText(m, 33, LOC_SEQ_TEXT_MAX, text);
  MessageText(m, 24, LOC_SEQ_SHORT_TEXT_MAX, shortText);
  (void)loc_RequestSeqStart(static_cast<uint16_t>(U16(m, 12)), static_cast<uint16_t>(U16(m, 16)), 0, text, shortText,
                            static_cast<uint8_t>(U8(m, 8)), static_cast<uint8_t>(U8(m, 9)));
}

void loc_RequestSeqNext() {
  if (g.step < LOC_SEQ_STEPS) ++g.step;
  if (g.running != 0) RunStep();
}

void loc_RequestSeqFail() {
  if (g.running == 0) return;
  if (HasText()) Answer(LOC_SEQ_RESULT_TEXT_FAIL);
  End();
}

void loc_RequestSeqReset() { End(); }

LocRequestSeqView loc_RequestSeqView() { return {g.running, g.step, g.table == kTableA, g.node, g.port, g.r, g.starts}; }
