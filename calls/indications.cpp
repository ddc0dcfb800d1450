#include "calls/indications.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "core/bitfield.h"
#include "core/msg_forms.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/text.h"

namespace {

// Codes 1, 3, 4, 5, 7, 8, 10, 11 and 17..29; codes above 29 never alert.
constexpr uint32_t kAlertSet = 0x3FFE0DBAu;
static_assert((kAlertSet & (1u << 2)) == 0 && (kAlertSet & (1u << 5)) != 0 && (kAlertSet >> 30) == 0);

struct Slot {
  uint8_t alertPending = 1;
  uint32_t ownerId = CALL_INDICATION_NO_OWNER;
};
Slot g_slot;
CallAlertCallback g_alert_callback = nullptr;
CallIndicationHooks g_hooks{};

// Builds a message of `size` bytes in `buf` with the common head.
void Head(uint8_t* buf, uint16_t size, uint16_t id, uint8_t node, uint8_t port) {
  std::memset(buf, 0, size);
  *reinterpret_cast<TaskMessage*>(buf) = {size, id, 0};
  buf[8] = node;
  buf[9] = port;
  buf[10] = sys_LocalNodeId();
  buf[11] = sys_LocalPortId();
}
void Post(const uint8_t* buf) { sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf)); }

void PutText(uint8_t* at, uint32_t room, const char* text) {
  std::memset(at + 1, 0, room);
  at[0] = 0;
  if (text == nullptr || room == 0) return;
  auto* dst = reinterpret_cast<char*>(at + 1);
  sys_StrlCpy(dst, text, room);
  at[0] = static_cast<uint8_t>(std::strlen(dst));
}

bool IsAlert(const IndicationRecord& r) {
  return (r.kind == 1 || r.kind == 7) && r.code < 30 && ((kAlertSet >> r.code) & 1u) != 0;
}

// Steps 2.1 to 2.4 of the alert rule (PERS task).
void AlertTakesSlot(uint8_t node, uint8_t port) {
  g_slot.ownerId = CALL_INDICATION_NO_OWNER;
  g_slot.alertPending = 1;
  const CallAlertCallback fn = g_alert_callback;
  g_alert_callback = nullptr;  // one-shot: removed before it runs, so it may install itself again
  if (fn != nullptr) fn(node);
  call_SendAlertTaken(node, port, 0);
  (void)call_RequestActivityClose(CALL_CLOSE_REASON_ALERT);
}

struct AlertArgs {
  uint8_t node;
  uint8_t port;
};
void AlertOnPers(void* args) {
  AlertArgs a{};
  std::memcpy(&a, args, sizeof a);
  AlertTakesSlot(a.node, a.port);
}

}  // namespace

void call_PartySetText(CallPartyRecord* r, uint32_t field, const char* text) {
  if (field == CALL_PARTY_TEXT_A) PutText(r->bytes + CALL_PARTY_TEXT_A, 46, text);
  if (field == CALL_PARTY_TEXT_B) PutText(r->bytes + CALL_PARTY_TEXT_B, 35, text);
}
void call_PartySetType(CallPartyRecord* r, uint32_t type) { sys_PutBe32(r->bytes + CALL_PARTY_TYPE, type); }

void call_FrameSetText(CallMessageFrame* f, uint32_t offset, uint32_t room, const char* text) {
  if (offset >= sizeof f->bytes || room > sizeof f->bytes - offset - 1) SYS_FATAL(offset, room);
  PutText(f->bytes + offset, room, text);
}
void call_FramePut32(CallMessageFrame* f, uint32_t offset, uint32_t value) {
  if (offset > sizeof f->bytes - 4) SYS_FATAL(offset, 4);
  sys_PutBe32(f->bytes + offset, value);
}
void call_FramePut16(CallMessageFrame* f, uint32_t offset, uint16_t value) {
  if (offset > sizeof f->bytes - 2) SYS_FATAL(offset, 2);
  sys_PutBe16(f->bytes + offset, value);
}
void call_FramePut8(CallMessageFrame* f, uint32_t offset, uint8_t value) {
  if (offset >= sizeof f->bytes) SYS_FATAL(offset, 1);
  f->bytes[offset] = value;
}

void call_SendIndicationMessage(const IndicationRecord* r, uint8_t node, uint8_t port, uint8_t flag, uint32_t word) {
  alignas(8) uint8_t buf[32];
  Head(buf, sizeof buf, CALL_MSG_INDICATION, node, port);
  sys_PutBe32(buf + 12, r->kind);
  sys_PutBe32(buf + 16, r->code);
  sys_PutBe32(buf + 20, r->value);
  sys_PutBe32(buf + 24, word);
  buf[28] = flag;
  Post(buf);
}

void call_PostIndicationFrom(const IndicationRecord* r, uint8_t node, uint8_t port, uint8_t flag, uint32_t word) {
  const bool alert = IsAlert(*r);
  if (alert && flag != 0) SYS_FATAL(r->code, flag);
  call_SendIndicationMessage(r, node, port, flag, word);
  if (!alert) return;
  if (sys_CurrentContextId() == TASK_PERS) {
    AlertTakesSlot(node, port);
    return;
  }
  const AlertArgs a{node, port};
  void* args = sys_PostCall(TASK_PERS, AlertOnPers, sizeof a);
  std::memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_PERS);
}

void call_PostIndication(const IndicationRecord* r, uint8_t flag, uint32_t word) {
  call_PostIndicationFrom(r, sys_LocalNodeId(), sys_LocalPortId(), flag, word);
}

void call_PostIndicationNoAlert(const IndicationRecord* r, uint8_t flag, uint32_t word) {
  call_SendIndicationMessage(r, sys_LocalNodeId(), sys_LocalPortId(), flag, word);
}

void call_SendRequestResult(uint8_t node, uint8_t port, uint32_t reference, uint32_t code, uint32_t result) {
  alignas(8) uint8_t buf[REQUEST_RESULT_BYTES];
  Head(buf, sizeof buf, MSG_ID_REQUEST_RESULT, node, port);
  msg_RequestResultPut(buf, {reference, code, result});
  Post(buf);
}

void call_SendCallFrameFrom(const CallMessageFrame* frame, uint8_t node, uint8_t port) {
  alignas(8) uint8_t buf[CALL_FRAME_MSG_BYTES];
  Head(buf, sizeof buf, MSG_ID_CALL_FRAME, node, port);
  msg_CallFramePut(buf, frame->bytes);
  Post(buf);
}

void call_SendCallFrame(const CallMessageFrame* frame) {
  call_SendCallFrameFrom(frame, sys_LocalNodeId(), sys_LocalPortId());
}

void call_SendAlertTaken(uint8_t node, uint8_t port, uint8_t value) {
  alignas(8) uint8_t buf[ALERT_TAKEN_BYTES];
  Head(buf, sizeof buf, MSG_ID_ALERT_TAKEN, node, port);
  buf[ALERT_TAKEN_AT_VALUE] = value;
  Post(buf);
}

void call_SendMessage1C11(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint16_t c, uint16_t d) {
  alignas(8) uint8_t buf[PREVIEW_RESULT_BYTES];
  Head(buf, sizeof buf, MSG_ID_PREVIEW_RESULT, node, port);
  msg_PreviewResultPut(buf, {a, b, c, d});
  Post(buf);
}

void call_SendMessage1C12(uint8_t node, uint8_t port, uint16_t value) {
  alignas(8) uint8_t buf[PREVIEW_ARM_BYTES];
  Head(buf, sizeof buf, MSG_ID_PREVIEW_ARM, node, port);
  msg_PreviewArmPut(buf, value);
  Post(buf);
}

void call_SendChannelContextReport(const CallContextReport& r) {
  alignas(8) uint8_t buf[CONTEXT_REPORT_BYTES];
  Head(buf, sizeof buf, MSG_ID_CONTEXT_REPORT, sys_LocalNodeId(), sys_LocalPortId());
  sys_PutBe32(buf + CONTEXT_REPORT_AT_A, r.a);
  sys_PutBe32(buf + CONTEXT_REPORT_AT_B, r.b);
  sys_PutBe32(buf + CONTEXT_REPORT_AT_CODE, r.context_code);
  sys_PutBe16(buf + CONTEXT_REPORT_AT_CHANNEL, r.channel);
  std::memcpy(buf + CONTEXT_REPORT_AT_PARTY, r.party.bytes, sizeof r.party.bytes);
  buf[CONTEXT_REPORT_AT_ARG6] = r.arg6;
  buf[CONTEXT_REPORT_AT_ARG7] = r.arg7;
  sys_PutBe32(buf + CONTEXT_REPORT_AT_OPTIONS, r.options);
  sys_PutBe32(buf + CONTEXT_REPORT_AT_MASK, r.mask);
  sys_PutBe32(buf + CONTEXT_REPORT_AT_ARG10, r.arg10);
  PutText(buf + CONTEXT_REPORT_AT_SHORT_TEXT, CONTEXT_REPORT_SHORT_TEXT_ROOM, r.short_text);
  PutText(buf + CONTEXT_REPORT_AT_TEXT, CONTEXT_REPORT_TEXT_ROOM, r.text);
  buf[CONTEXT_REPORT_AT_ARG13] = r.arg13;
  buf[CONTEXT_REPORT_AT_ARG14] = r.arg14;
  buf[CONTEXT_REPORT_AT_ARG15] = r.arg15;
  sys_PutBe16(buf + CONTEXT_REPORT_AT_ARG16, r.arg16);
  buf[CONTEXT_REPORT_AT_ARG17] = r.arg17;
  sys_PutBe32(buf + CONTEXT_REPORT_AT_ARG18, r.arg18);
  Post(buf);
}

void call_SendMessage1C1C(uint8_t node, uint8_t port, const CallPartyRecord* record) {
  alignas(8) uint8_t buf[SHORT_DATA_PARTY_BYTES];
  Head(buf, sizeof buf, MSG_ID_SHORT_DATA_PARTY, node, port);
  std::memcpy(buf + SHORT_DATA_PARTY_AT_RECORD, record->bytes, sizeof record->bytes);
  Post(buf);
}

void call_SendMessage1C1D(uint8_t value, uint8_t node, uint8_t port) {
  alignas(8) uint8_t buf[SERVICE_OUTCOME_BYTES];
  Head(buf, sizeof buf, MSG_ID_SERVICE_OUTCOME, node, port);
  buf[SERVICE_OUTCOME_AT_VALUE] = value;
  Post(buf);
}

void call_SendReceivedRecords(const CallReceivedRecords& r) {
  alignas(8) uint8_t buf[RECEIVED_RECORDS_BYTES];
  Head(buf, sizeof buf, MSG_ID_RECEIVED_RECORDS, r.node, r.port);
  sys_PutBe32(buf + RECEIVED_RECORDS_AT_A, r.a);
  if (r.record_a != nullptr) std::memcpy(buf + RECEIVED_RECORDS_AT_RECORD_A, r.record_a->bytes, CALL_PARTY_RECORD_BYTES);
  if (r.record_b != nullptr) std::memcpy(buf + RECEIVED_RECORDS_AT_RECORD_B, r.record_b, RECEIVED_RECORDS_RECORD_B_BYTES);
  if (r.record_c != nullptr) std::memcpy(buf + RECEIVED_RECORDS_AT_RECORD_C, r.record_c->bytes, CALL_PARTY_RECORD_BYTES);
  buf[RECEIVED_RECORDS_AT_B] = r.b;
  buf[RECEIVED_RECORDS_AT_C] = r.c;
  sys_PutBe32(buf + RECEIVED_RECORDS_AT_VALUE, r.value384);
  buf[RECEIVED_RECORDS_AT_FLAG] = r.flag388;
  sys_PutBe32(buf + RECEIVED_RECORDS_AT_TYPE, r.type392);
  sys_PutBe16(buf + RECEIVED_RECORDS_AT_LAST, r.value396);
  Post(buf);
}

void call_SendMessage1C21(const CallPartyRecord* record, uint8_t a, uint8_t b) {
  alignas(8) uint8_t buf[PARTY_NOTICE_BYTES];
  Head(buf, sizeof buf, MSG_ID_PARTY_NOTICE, sys_LocalNodeId(), sys_LocalPortId());
  buf[PARTY_NOTICE_AT_A] = a;
  buf[PARTY_NOTICE_AT_TALKGROUP] = b;
  std::memcpy(buf + PARTY_NOTICE_AT_RECORD, record->bytes, sizeof record->bytes);
  Post(buf);
}

void call_SendMessage1C23(uint8_t node, uint8_t port) {
  alignas(8) uint8_t buf[DATA_PATH_NOTICE_BYTES];
  Head(buf, sizeof buf, MSG_ID_DATA_PATH_NOTICE, node, port);
  Post(buf);
}

void call_SendMessage1C25(uint8_t value) {
  alignas(8) uint8_t buf[REQUEST_SENT_BYTES];
  Head(buf, sizeof buf, MSG_ID_REQUEST_SENT, sys_LocalNodeId(), REQUEST_SENT_PORT);
  buf[MSG_ADDRESSED_AT_ADDRESS + 3] = REQUEST_SENT_PORT;
  buf[REQUEST_SENT_AT_VALUE] = value;
  Post(buf);
}

void call_SendMessage1C29(uint8_t node, uint8_t port, const CallMessage1C29& v) {
  alignas(8) uint8_t buf[CHANNEL_SERVICE_REQUEST_BYTES];
  Head(buf, sizeof buf, MSG_ID_CHANNEL_SERVICE_REQUEST, node, port);
  sys_PutBe16(buf + CHANNEL_SERVICE_AT_NUMBER, v.a);
  buf[CHANNEL_SERVICE_AT_FEATURE] = v.b;
  sys_PutBe32(buf + CHANNEL_SERVICE_AT_ID, v.c);
  buf[CHANNEL_SERVICE_AT_QUIET] = v.d;
  buf[CHANNEL_SERVICE_AT_END] = v.e;
  sys_PutBe16(buf + CHANNEL_SERVICE_AT_VALUE, v.f);
  buf[CHANNEL_SERVICE_AT_G] = v.g;
  buf[CHANNEL_SERVICE_AT_H] = v.h;
  sys_PutBe32(buf + CHANNEL_SERVICE_AT_FLAGS, v.i);
  buf[CHANNEL_SERVICE_AT_LAST] = v.j;
  Post(buf);
}

void call_SendMessage1C2A() {
  alignas(8) uint8_t buf[12];
  Head(buf, sizeof buf, CALL_MSG_1C2A, sys_LocalNodeId(), sys_LocalPortId());
  Post(buf);
}

bool call_IsIndicationOwner(uint32_t id, uint8_t* out) {
  if (out != nullptr) *out = 0;
  return g_slot.alertPending == 0 && g_slot.ownerId == id;
}

bool call_ClaimIndication(uint32_t id, uint8_t* out) {
  if (out != nullptr) *out = 0;
  if (g_slot.ownerId == id) return true;
  if (g_slot.alertPending == 0) return false;
  g_slot.alertPending = 0;
  g_slot.ownerId = id;
  return true;
}

bool call_IsNoAlertPending() { return g_slot.alertPending == 0; }

void call_ReleaseIndication(uint8_t node, uint8_t port, uint32_t) { AlertTakesSlot(node, port); }

void call_SetAlertCallback(CallAlertCallback fn) { g_alert_callback = fn; }

void call_SetIndicationHooks(const CallIndicationHooks* hooks) { g_hooks = hooks != nullptr ? *hooks : CallIndicationHooks{}; }

uint32_t call_InvokeIndicationHook(uint32_t argument, uint32_t slot) {
  if (slot > 2 || g_hooks.hooks[slot] == nullptr) return 0;
  const bool no_alert = call_IsNoAlertPending();
  g_hooks.hooks[slot](argument);
  return slot == 1 ? (no_alert ? 1 : 0) : 1;
}

uint32_t call_MapContextCode(uint32_t code) {
  switch (code) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 6;
    default:
      return 1;
  }
}

void call_IndicationsTestReset() {
  g_slot = {};
  g_alert_callback = nullptr;
  g_hooks = {};
}
