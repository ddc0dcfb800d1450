#include "calls/message_requests.h"

#include "calls/emergency/emergency_cycle.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/monitor_request.h"
#include "calls/message_requests_test_hooks.h"
#include "calls/slots/request_posting.h"
#include "calls/slots/slot_jobs.h"
#include "core/bitfield.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "pers/status/request_gate.h"

namespace {

constexpr uint32_t kMessageKey = 0x100;  // key of a message request: | type
constexpr uint32_t kCommandKey = 0x200;  // key of a command: | type
constexpr uint32_t kTypedTypes = 3;      // call_MsgTypeRequest: types 0-2
constexpr uint32_t kEmergencyCommandArg = 1;
constexpr uint8_t kNoCommandSlot = 0;
constexpr uint32_t kPendingCommand = 0;  // no command pending; as a type: the pending one
constexpr int32_t kEmergencyCallPhase = 12;  // the emergency machine's call phase

enum : uint32_t { kEmergencyNone = 0, kEmergencyWaits = 1, kEmergencySent = 2 };

struct Requests {
  MessageRequestsView v;
  CallRequestDoneFn done[PERS_REQUEST_SLOTS];  // call_MsgTypeRequestCb's completion per request slot
  uint8_t refused[PERS_REQUEST_SLOTS];         // the slot's last answer was a refusal (result 0)
};

void NoticeOwn(const char*, uint32_t, uint32_t, uint32_t) {}
MessageRequestsNoticeFn g_notice = NoticeOwn;

void Tell(const char* call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) { g_notice(call, a, b, c); }

Requests Initial() {
  Requests r{};
  for (uint8_t& w : r.v.waiting) w = CALL_MSG_NO_SLOT;
  r.v.commandSlot = CALL_MSG_NO_SLOT;
  return r;
}

Requests g = Initial();

void Released(uint8_t slot, bool notify);

// The emergency-kind request completed with result 1 (answered and not
// refused) or 0 (refused, or refused at once for want of a slot): the
// emergency machine's call event (its cycle and exit steps wait on it), and
// in the call phase (state 12, the only state whose procedure waits on the
// result itself) event 7 or 9.
void EmergencyResult(uint32_t result) {
  ++g.v.emergencyResults[result != 0 ? 1 : 0];
  const int32_t state = call_EmergencyState();
  call_EmergencyOnCallEvent();
  if (state == kEmergencyCallPhase && call_EmergencyState() == kEmergencyCallPhase)
    call_EmergencyRaise(result != 0 ? EMERGENCY_EV_MSG_RESULT_1 : EMERGENCY_EV_MSG_RESULT_0);
}
void RefusedAtOnce(void*) { EmergencyResult(0); }

// Every answer of the CP task may release the slot (the gate releases it
// after the call-back, unless a result keeps it): the check runs once the
// gate is done with it.
void Settle(void* args) {
  Released(sys_ValueOf<uint8_t>(args), true);
}
void Answered(uint8_t slot) { sys_PostValue(TASK_PERS, Settle, slot); }
void OnAccepted(uint8_t slot, uint32_t) { Answered(slot); }
// A result with refusal bits (0x100 refused, 0x400 no route on the operating
// state, ...) refuses the request; 0 is a plain result.
void OnResult(uint8_t slot, uint32_t, uint32_t* value) {
  if (slot < PERS_REQUEST_SLOTS) g.refused[slot] = *value != 0 ? 1 : 0;
  Answered(slot);
}
void OnDoneA(uint8_t slot, uint32_t) { Answered(slot); }
void OnDoneB(uint8_t slot, uint32_t, uint32_t*) { Answered(slot); }
void OnDoneC(uint8_t slot, uint32_t) { Answered(slot); }
constexpr RequestSlotOps kOps = {OnAccepted, OnResult, OnDoneA, OnDoneB, OnDoneC};

bool Held(uint8_t slot) { return slot < PERS_REQUEST_SLOTS && pers_RequestSlotIsActive(slot, &kOps); }

// The slot went back to the free list (or another service took it over):
// whatever waited on it ends, and with `notify` its owner hears it.
void Released(uint8_t slot, bool notify) {
  if (slot >= PERS_REQUEST_SLOTS || Held(slot)) return;
  const uint8_t refused = g.refused[slot];
  g.refused[slot] = 0;
  for (uint32_t type = 0; type < CALL_MSG_TYPES; ++type) {
    if (g.v.waiting[type] != slot) continue;
    g.v.waiting[type] = CALL_MSG_NO_SLOT;
    if (type == CALL_MSG_EMERGENCY_TYPE) g.v.emergencyState = kEmergencyNone;
    if (!notify) continue;
    // The cycle step's own announce request is its step's; any other
    // emergency-kind request is the procedure's, and its result the call
    // event.
    if (call_EmergencyCycleMessageDone(slot)) continue;
    if (type == CALL_MSG_EMERGENCY_TYPE) EmergencyResult(refused != 0 ? 0 : 1);
  }
  if (g.v.commandSlot == slot) {
    g.v.commandSlot = CALL_MSG_NO_SLOT;
    if (notify && g.v.commandArg == kEmergencyCommandArg) call_EmergencyCycleCommandDone();
  }
  const CallRequestDoneFn done = g.done[slot];
  g.done[slot] = nullptr;
  if (!notify) return;
  if (done != nullptr) {
    (void)done(slot);
  } else {
    // A slot job step that posted the request waits on its slot.
    (void)stepseq_OnRequestDone(slot);
  }
}

// A waiting request whose slot was released without an answer reaching
// this module (taken over by another service) no longer waits; nobody is
// told from here, as the caller is in the middle of its own step.
bool Waits(uint8_t* slot) {
  if (*slot != CALL_MSG_NO_SLOT && !Held(*slot)) Released(*slot, false);
  return *slot != CALL_MSG_NO_SLOT;
}

uint8_t Post(uint32_t key, const CallSignallingBody& body, bool e) {
  if (pers_RequestSlotCountFree() == 0) {
    ++g.v.refusedNoSlot;
    return CALL_MSG_NO_SLOT;
  }
  uint8_t payload[CALL_PAYLOAD_1809];
  call_SignallingBodyPut(payload, sizeof payload, body);
  return call_PostRequest1809(key, &kOps, false, payload, 0, e);
}

CallSignallingBody Typed(uint32_t type) {
  CallSignallingBody b{};
  b.type = type;
  return b;
}

}  // namespace

bool call_MsgRequestPost(uint32_t type, uint32_t flag, uint8_t* slot, uint16_t channel) {
  Tell("call_MsgRequestPost", type, flag, channel);
  *slot = CALL_MSG_NO_SLOT;
  if (type >= CALL_MSG_TYPES || Waits(&g.v.waiting[type])) return false;
  CallSignallingBody body = Typed(type);
  body.word_b = channel;
  body.word_c = flag;
  const uint8_t s = Post(kMessageKey | type, body, false);
  if (s == CALL_MSG_NO_SLOT) {
    // Refused at once: result 0, heard once the caller's step is done.
    if (type == CALL_MSG_EMERGENCY_TYPE) sys_PostCallNoArgs(TASK_PERS, RefusedAtOnce);
    return false;
  }
  g.v.waiting[type] = s;
  if (type == CALL_MSG_EMERGENCY_TYPE) g.v.emergencyState = kEmergencyWaits;
  *slot = s;
  return true;
}

bool call_PostCommand(uint32_t a, uint32_t type, uint8_t* slot) {
  Tell("call_PostCommand", a, type);
  *slot = kNoCommandSlot;
  if (type == kPendingCommand) {
    if (g.v.pendingCommand == kPendingCommand) return false;
    type = g.v.pendingCommand;
  }
  if (Waits(&g.v.commandSlot)) {
    // Busy: the command waits as the pending one (the last asked wins) until
    // a post of it (by its type, or by 0) succeeds.
    g.v.pendingCommand = type;
    return false;
  }
  CallSignallingBody body = Typed(type);
  body.options = call_MonitorIsOn(cp_SelectedChannelGet()) ? CALL_REQ_OPTION_MONITOR : 0;
  const uint8_t s = Post(kCommandKey | (type & 0xFF), body, a == 1);
  if (s == CALL_MSG_NO_SLOT) return false;
  g.v.commandSlot = s;
  g.v.commandType = type;
  g.v.commandArg = a;
  if (g.v.pendingCommand == type) g.v.pendingCommand = kPendingCommand;
  *slot = s;
  return true;
}

bool call_IsCommandPending(uint32_t value) {
  return g.v.pendingCommand != kPendingCommand && g.v.pendingCommand == value;
}

bool call_MsgEmergencyAdvance() {
  Tell("call_MsgEmergencyAdvance");
  uint8_t& slot = g.v.waiting[CALL_MSG_EMERGENCY_TYPE];
  if (!Waits(&slot) || g.v.emergencyState != kEmergencyWaits) return false;
  g.v.emergencyState = kEmergencySent;
  pers_SendRequestSlot(slot);
  return true;
}

bool call_MsgTypeRequest(uint32_t type, uint8_t* slot) {
  Tell("call_MsgTypeRequest", type);
  *slot = CALL_MSG_NO_SLOT;
  if (type >= kTypedTypes) return false;
  *slot = Post(kMessageKey | type, Typed(type), false);
  return *slot != CALL_MSG_NO_SLOT;
}

bool call_MsgTypeRequestCb(uint32_t type, CallRequestDoneFn done, uint8_t* slot) {
  Tell("call_MsgTypeRequestCb", type);
  *slot = CALL_MSG_NO_SLOT;
  if (type >= CALL_MSG_TYPES) return false;
  const uint8_t s = Post(kMessageKey | type, Typed(type), false);
  if (s == CALL_MSG_NO_SLOT) return false;
  g.done[s] = done;
  *slot = s;
  return true;
}

CallSignallingBody call_PendingValueBody(uint16_t value, uint16_t channel) {
  CallSignallingBody body = Typed(CALL_MSG_PENDING_VALUE_KIND);
  body.value = value;
  body.word_b = channel;
  return body;
}

bool call_PendingValueRequest(uint16_t channel, uint8_t* slot) {
  Tell("call_PendingValueRequest", channel);
  *slot = CALL_MSG_NO_SLOT;
  if (!g.v.hasPendingValue) return false;
  const uint8_t s =
      Post(kMessageKey | CALL_MSG_PENDING_VALUE_KIND, call_PendingValueBody(g.v.pendingValue, channel), false);
  if (s == CALL_MSG_NO_SLOT) return false;
  g.v.hasPendingValue = false;
  g.v.pendingValue = 0;
  *slot = s;
  return true;
}

MessageRequestsView call_MessageRequestsTestView() {
  MessageRequestsView v = g.v;
  v.completions = 0;
  for (uint8_t i = 0; i < PERS_REQUEST_SLOTS; ++i)
    if (g.done[i] != nullptr) v.completions = static_cast<uint8_t>(v.completions | 1u << i);
  return v;
}

bool call_MessageRequestsTestHolds(uint8_t slot) {
  if (slot >= PERS_REQUEST_SLOTS || !Held(slot)) return false;
  for (const uint8_t w : g.v.waiting)
    if (w == slot) return true;
  return g.v.commandSlot == slot || g.done[slot] != nullptr;
}
void call_MessageRequestsTestReset() {
  g = Initial();
  g_notice = NoticeOwn;
}

MessageRequestsNoticeFn call_MessageRequestsNoticeOwn() { return NoticeOwn; }

MessageRequestsNoticeFn call_MessageRequestsNoticeTestSet(MessageRequestsNoticeFn notice) {
  return sys_HookSet(g_notice, notice, NoticeOwn);
}
