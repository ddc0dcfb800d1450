#include "trunking/regroup.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"
#include "trunking/isp_builders.h"
#include "trunking/registration_records.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kNetRegroupEnabled = 0x1E60F;  // 1 bit
constexpr uint32_t kNetRegroupChannel = 0x1E610;  // 16 bits: the regroup entry
constexpr uint16_t kNone = 0xFFFF;
constexpr uint8_t kClassCommand = 2;  // 0x9004's class byte; also the packet's octet 2
constexpr uint8_t kClassAnswer = 1;   // the service type 0x9007/0x9008 answer (opcode 1)
constexpr uint32_t kQueryState = 4;
constexpr uint32_t kCallFailed = 2;   // a call request's completion: refused or ended unstarted
constexpr uint32_t kSelectGuardMs = 100;

// Offsets of 0x9004 as the decoder lays out the 0x24 form: octets 2-3 in the
// u32 at 36, the argument (octets 4-6) in the u32 at 40.
constexpr uint32_t kEvClass = 38;
constexpr uint32_t kEvOperand = 39;
constexpr uint32_t kEvGroup = 42;

struct State {
  bool subscribed;
  uint16_t handle;
  uint8_t regroupEnabled;
  uint16_t regroupChannel;
  uint32_t requestState;
  UnitResultFn requestDone;
  uint32_t requestHandle;
  bool regroupPending;
  bool cancelPending;
  bool userChanged;
  SwTimer* timer;
  SwStartCount timerStarts;
  TrkRegroupRecord cancelCopy;  // the record while a cancel's response completes
};
State g = {false, 0, 0, kNone, 0, nullptr, 0, false, false, false, nullptr, {}, {}};
void SubmitOwn(const TrkRegroupCall& call) {
  call_SubmitCallRequest(1, 4, 2, 0, nullptr, call.completion, call.ops, call.channel, 0, 0, 0xFFFF, 0);
}
TrkRegroupSubmitFn g_submit = SubmitOwn;

void SubmitCall(uint16_t channel, CallRequestCompletion completion, const SessionOps* ops) {
  g_submit({channel, completion, ops});
}

TrkRegroupRecord ReadRecord() {
  uint8_t b[TRK_REGROUP_RECORD_BYTES];
  (void)nv_Read(TRK_NV_REGROUP, b, sizeof b);  // the default when nothing is stored
  return trk_DecodeRegroupRecord(b);
}

void StoreRecord(const TrkRegroupRecord& r) {
  uint8_t b[TRK_REGROUP_RECORD_BYTES];
  trk_EncodeRegroupRecord(r, b);
  if (!nv_BeginUpdate()) return;  // the store is not loaded yet: nothing can be kept
  nv_Write(TRK_NV_REGROUP, b, sizeof b);
  nv_EndUpdate(nullptr);
}

void StoreGroup(uint16_t group) {
  TrkRegroupRecord r = ReadRecord();
  r.regroupGroup = group;
  StoreRecord(r);
}

void SendSelectorLock(uint8_t locked) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(TRK_SELECTOR_LOCK_BYTES));
  std::memset(m, 0, TRK_SELECTOR_LOCK_BYTES);
  *m = {TRK_SELECTOR_LOCK_BYTES, TRK_MSG_SELECTOR_LOCK, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  sys_PutBe16(b + 8, 0x0402);
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  sys_PutBe32(b + 12, 8);
  sys_PutBe32(b + 20, locked != 0 ? 1 : 2);
  sys_SendMessage(TASK_PERS, TRK_MSG_SELECTOR_LOCK, m);  // frees it
}

// The builder's "code" is the 16-bit field at octets 4-5 and its "value"
// the octet 3: the response code goes to octet 3, the group to 4-5.
void QueuePacket(uint8_t code, uint16_t value, uint8_t responseExpected) {
  const IspSend send = {responseExpected, TRK_UNIT_SERVICE_PRIORITY, trk_RegroupResponseDone};
  g.requestHandle = trk_IspManufacturerRequest(value, code, send);
}

void SendResponse(uint8_t code, uint16_t value) {
  g.requestState = code;
  QueuePacket(code, value, 0);
}

void DeleteTimer() {
  if (g.timer == nullptr) return;
  (void)sys_StartCountBump(&g.timerStarts);
  sys_TimerDelete(&g.timer);
}

void OnTimerPosted(void* args) {
  uint32_t posted = 0;
  std::memcpy(&posted, args, sizeof posted);
  if (!sys_StartCountCurrent(&g.timerStarts, posted)) return;
  trk_RegroupTimerExpired();
}

void OnTimer() {  // timer context
  const uint32_t now = sys_StartCountNow(&g.timerStarts);
  void* args = sys_PostCall(TASK_PERS, OnTimerPosted, sizeof now);
  std::memcpy(args, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}

void StartTimer() {
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(OnTimer);
  (void)sys_StartCountBump(&g.timerStarts);
  sys_TimerStart(g.timer, TRK_REGROUP_TIMER_MS);
}

/// The regroup call request's session operations ///

void RegroupGranted(uint32_t h, uint32_t node, uint32_t port) {
  CallSessionOps.granted(h, node, port);
  g.userChanged = false;
  const Sgid group = {ReadRecord().regroupGroup, trk_GetRegisteredField2(), trk_GetRegisteredField3()};
  trk_SelectGroup(&group, kSelectGuardMs);
}
void RegroupEnded(uint32_t, uint32_t, uint32_t, uint32_t) { StoreGroup(0); }
void RegroupSuspended(uint32_t, uint32_t, uint32_t) {}
void RegroupResumed(uint32_t, uint32_t, uint32_t) {}
void RegroupSuperseded(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { g.userChanged = true; }

const SessionOps kRegroupOps = {RegroupGranted, RegroupEnded, RegroupSuspended, RegroupResumed, RegroupSuperseded};

void RegroupCallDone(uint32_t result, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (result == kCallFailed) StoreGroup(0);
}

/// Commands ///

void OnCommand(const TrkEvent* e) {
  if (trk_EventRead(e, TRK_EV_TARGET, 4) != trk_GetOwnUnitId()) return;
  if (trk_EventRead(e, kEvClass, 1) != kClassCommand) return;
  const uint32_t operand = trk_EventRead(e, kEvOperand, 1);
  switch (operand) {
    case 0: {
      trk_CompleteUnitRequest(TRK_UNIT_RESULT_ACK);
      if (g.regroupEnabled == 0) return;  // acknowledged to the requester, neither kept nor answered
      const auto group = static_cast<uint16_t>(trk_EventRead(e, kEvGroup, 2));
      StoreGroup(group);
      g.regroupPending = true;
      SendResponse(TRK_UNIT_CODE_REGROUP, group);
      return;
    }
    case 1: {
      trk_CompleteUnitRequest(TRK_UNIT_RESULT_ACK);
      g.cancelCopy = ReadRecord();
      const uint16_t old = g.cancelCopy.regroupGroup;
      g.cancelCopy.regroupGroup = 0;
      g.cancelCopy.selectorLocked = 0;
      StoreRecord(g.cancelCopy);
      SendResponse(TRK_UNIT_CODE_CANCEL, old);
      g.cancelPending = true;
      return;
    }
    case 2:
    case 3: {
      trk_CompleteUnitRequest(TRK_UNIT_RESULT_ACK);
      TrkRegroupRecord r = ReadRecord();
      r.selectorLocked = operand == 2 ? 1 : 0;
      StoreRecord(r);
      SendSelectorLock(r.selectorLocked);
      SendResponse(operand == 2 ? TRK_UNIT_CODE_LOCK : TRK_UNIT_CODE_UNLOCK, 0);
      return;
    }
    case 132:
      trk_CompleteUnitRequest(TRK_UNIT_RESULT_ACK);
      return;
    default:
      return;
  }
}

void OnAnswer(const TrkEvent* e, uint32_t result) {
  if (g.requestState == 0) return;
  if (trk_EventRead(e, TRK_EV_TARGET, 4) != trk_GetOwnUnitId()) return;
  if (trk_EventRead(e, TRK_EV_RESP_SERVICE, 1) != kClassAnswer) return;
  trk_CompleteUnitRequest(result);
}

template <uint32_t Id>
void OnEventCopy(const TrkEvent* e) {
  if (trk_EventId(e) != Id) return;
  trk_RegroupOnEvent(e);
}

// The cancel's response went out: back to the entry in use before the
// regroup (the channel's default group when the user moved meanwhile or
// none was kept), then the record without the regroup.
void FinishCancel() {
  TrkRegroupRecord& r = g.cancelCopy;
  if (g.regroupChannel != kNone && call_GetSelectedAddressIndex() == g.regroupChannel) {
    if (g.userChanged || r.previousChannel == kNone) {
      trk_LoadChannelGroup(trk_GetCurrentChannelIndex());
    } else {
      SubmitCall(r.previousChannel, nullptr, nullptr);
    }
  }
  r.previousChannel = kNone;
  r.spareWord = 0;
  g.userChanged = false;
  g.cancelPending = false;
  StoreRecord(r);
  SendSelectorLock(r.selectorLocked);
}

}  // namespace

void trk_EncodeRegroupRecord(const TrkRegroupRecord& r, uint8_t* out) {
  out[0] = r.selectorLocked;
  out[1] = r.spare;
  sys_PutBe16(out + 2, r.regroupGroup);
  sys_PutBe16(out + 4, r.spareWord);
  sys_PutBe16(out + 6, r.previousChannel);
}

TrkRegroupRecord trk_DecodeRegroupRecord(const uint8_t* in) {
  return {in[0], in[1], sys_GetBe16(in + 2), sys_GetBe16(in + 4), sys_GetBe16(in + 6)};
}

void trk_RegroupSetup(uint16_t network) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_REGROUP_DB, network);
  g.regroupEnabled = static_cast<uint8_t>(cfg_Read(kNetRegroupEnabled, network, 1));
  g.regroupChannel = g.regroupEnabled != 0 ? static_cast<uint16_t>(cfg_Read(kNetRegroupChannel, network, 16)) : kNone;
  if (g.subscribed) return;
  g.subscribed = true;
  g.handle = trk_EventHandleAlloc();
  (void)trk_EventSubscribe(trk_UnitDefer<OnEventCopy<TRK_EV_ID_UNIT_COMMAND>>, TRK_EV_ID_UNIT_COMMAND, g.handle);
  (void)trk_EventSubscribe(trk_UnitDefer<OnEventCopy<TRK_EV_ID_UNIT_ACK>>, TRK_EV_ID_UNIT_ACK, g.handle);
  (void)trk_EventSubscribe(trk_UnitDefer<OnEventCopy<TRK_EV_ID_UNIT_DENY>>, TRK_EV_ID_UNIT_DENY, g.handle);
}

void trk_RegroupChannelChanged() {
  if (call_GetSelectedAddressIndex() != g.regroupChannel) {
    DeleteTimer();
    g.userChanged = true;
  }
  trk_CancelUnitQuery();
}

void trk_StartUnitQuery(UnitResultFn fn) {
  if (g.requestState != 0 || g.requestDone != nullptr) {
    if (fn != nullptr) fn(TRK_UNIT_RESULT_BUSY);
    return;
  }
  g.requestDone = fn;
  g.requestState = kQueryState;
  QueuePacket(TRK_UNIT_CODE_QUERY, 0, 1);
}

void trk_CancelUnitQuery() {
  g.requestDone = nullptr;
  if (g.requestState != kQueryState) return;
  g.requestState = 0;
  trk_CancelServiceRequest(&g.requestHandle);
}

void trk_CompleteUnitRequest(uint32_t result) {
  g.requestState = 0;
  trk_CancelServiceRequest(&g.requestHandle);
  const UnitResultFn fn = g.requestDone;
  g.requestDone = nullptr;
  if (fn != nullptr) fn(static_cast<uint8_t>(result));
}

bool trk_IsRegroupEnabled() { return g.regroupEnabled != 0; }
uint16_t trk_GetRegroupChannel() { return g.regroupChannel; }
uint16_t trk_GetRegroupGroup() { return ReadRecord().regroupGroup; }
// Regroup off leaves the entry at 0xFFFF, which must not match "no entry
// selected".
bool trk_IsOnRegroupChannel() {
  return g.regroupChannel != kNone && call_GetSelectedAddressIndex() == g.regroupChannel;
}

void trk_RegroupOnEvent(const TrkEvent* e) {
  switch (trk_EventId(e)) {
    case TRK_EV_ID_UNIT_COMMAND:
      OnCommand(e);
      break;
    case TRK_EV_ID_UNIT_ACK:
      OnAnswer(e, TRK_UNIT_RESULT_ACK);
      break;
    case TRK_EV_ID_UNIT_DENY:
      OnAnswer(e, TRK_UNIT_RESULT_REFUSED);
      break;
    default:
      break;
  }
}

// A result whose handle is no longer requestHandle belongs to an earlier
// response whose completion was already posted when a later command queued
// its own: ending the request then would drop the later response unsent and
// leave its command unanswered. The flags of the earlier command still
// finish.
void trk_RegroupResponseDone(const IspResult* r) {
  const bool current = r->handle == g.requestHandle;
  const bool query = current && g.requestState == kQueryState;
  if (current) trk_CompleteUnitRequest(TRK_UNIT_RESULT_DONE);
  if (query) return;
  if (g.regroupPending) {
    const uint16_t current_entry = call_GetSelectedAddressIndex();
    TrkRegroupRecord rec = ReadRecord();
    if (rec.previousChannel == kNone && current_entry != g.regroupChannel) {
      rec.previousChannel = current_entry;
      StoreRecord(rec);
    }
    g.regroupPending = false;
    StartTimer();
    if (g.cancelPending) FinishCancel();
  } else if (g.cancelPending) {
    FinishCancel();
  } else {
    trk_ApplySelectedGroup(0);
  }
}

void trk_RegroupTimerExpired() {
  if (g.timer == nullptr) return;
  SubmitCall(g.regroupChannel, RegroupCallDone, &kRegroupOps);
}

TrkRegroupView trk_RegroupTestView() {
  return {g.requestState,  g.requestHandle, g.requestDone != nullptr, g.regroupPending,
          g.cancelPending, g.userChanged,   g.timer != nullptr};
}

TrkRegroupSubmitFn trk_RegroupSubmitOwn() { return SubmitOwn; }

TrkRegroupSubmitFn trk_RegroupSubmitTestSet(TrkRegroupSubmitFn fn) { return sys_HookSet(g_submit, fn, SubmitOwn); }

void trk_RegroupPowerUp() { g = {false, 0, 0, kNone, 0, nullptr, 0, false, false, false, nullptr, {}, {}}; }
void trk_RegroupTestReset() { trk_RegroupPowerUp(); }
