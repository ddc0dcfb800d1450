#include "calls/call_request_standins.h"

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/selection_persistence.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallRequestFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

constexpr uint32_t kStateActive = 6;
constexpr uint32_t kStateEnded = 10;
constexpr uint32_t kCloseReasonCallActive = 23;

}  // namespace

CallRequestFake* call_RequestFake() { return &g; }
void call_RequestStandinsTestReset() { g = {}; }

void call_StartHeadSession() {
  PLACEHOLDER("call_StartHeadSession");
  Record("call_StartHeadSession");
  if (!g.grant_on_start || call_GetOwnerSession() != CALL_NO_SESSION || !call_HasHeadSession()) return;
  const uint32_t h = call_GetHeadSession();
  call_SetSessionState(h, kStateActive);
  if (!call_IsGrantNotified(h)) {
    call_SetGrantNotified(h);
    const SessionOps* ops = call_GetSessionOps(h);
    if (ops != nullptr && ops->granted != nullptr) ops->granted(h, call_GetSessionNode(h), call_GetSessionPort(h));
  }
  if (call_IsSessionValid(h) && call_IsCallSession(h)) (void)call_RequestActivityClose(kCloseReasonCallActive);
}

void call_PreemptBelow(uint32_t h) {
  PLACEHOLDER("call_PreemptBelow");
  Record("call_PreemptBelow " + Num(h));
}

void call_SessionStop(uint32_t h) {
  PLACEHOLDER("call_SessionStop");
  Record("call_SessionStop " + Num(h));
  if (!g.stop_ends) return;
  call_SetSessionState(h, kStateEnded);
  call_SessionGone(h);
}

void call_OnSuspendDone(uint32_t h) {
  PLACEHOLDER("call_OnSuspendDone");
  Record("call_OnSuspendDone " + Num(h));
}

uint32_t call_ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable) {
  PLACEHOLDER("call_ReselectChannel");
  Record("call_ReselectChannel " + Num(channel) + " " + Num(acceptUnusable));
  g.reselect_done = done;
  return g.reselect_answer;
}

void call_SessionCallStart(uint32_t h, uint32_t node, uint32_t port, uint8_t resumed) {
  PLACEHOLDER("call_SessionCallStart");
  Record("call_SessionCallStart " + Num(h) + " " + Num(node) + " " + Num(port) + " " + Num(resumed));
}

bool call_IsCallPending() {
  PLACEHOLDER("call_IsCallPending");
  return g.call_pending;
}

void call_RequestSlotsIdle() {
  PLACEHOLDER("call_RequestSlotsIdle");
  Record("call_RequestSlotsIdle");
}

void call_SessionRequestSlotsIdle() {
  PLACEHOLDER("call_SessionRequestSlotsIdle");
  Record("call_SessionRequestSlotsIdle");
}

void call_CancelServiceRequests(uint32_t which) {
  PLACEHOLDER("call_CancelServiceRequests");
  Record("call_CancelServiceRequests " + Num(which));
}

void call_DataPathReset() {
  PLACEHOLDER("call_DataPathReset");
  Record("call_DataPathReset");
}

void call_ResetCallFeatures() {
  PLACEHOLDER("call_ResetCallFeatures");
  Record("call_ResetCallFeatures");
}
void call_FeatureStateReset() { call_ResetCallFeatures(); }

void call_ChangeTimer(uint16_t channel, uint32_t form) {
  PLACEHOLDER("call_ChangeTimer");
  Record("call_ChangeTimer " + Num(channel) + " " + Num(form));
}

uint8_t call_IsHeldChannel(uint16_t) {
  PLACEHOLDER("call_IsHeldChannel");
  return g.held_channel;
}

uint8_t call_IsBlockingCondition() {
  PLACEHOLDER("call_IsBlockingCondition");
  return g.blocking;
}

// ---- Session machine and selection persistence (not built yet) -------------------
// The least the channel selection relies on: nothing saved, no alternate list.

void call_OnAddressGranted(uint16_t address) {
  PLACEHOLDER("call_OnAddressGranted");
  Record("call_OnAddressGranted " + Num(address));
}
void call_EncodeCallStart(uint8_t out[20], uint32_t node, uint32_t port, uint16_t address, uint8_t resumed) {
  PLACEHOLDER("call_EncodeCallStart");
  for (uint32_t i = 0; i < 20; ++i) out[i] = 0;
  auto* m = reinterpret_cast<TaskMessage*>(out);
  *m = {20, 0x184B, 0};
  sys_PutBe32(out + 8, node);
  sys_PutBe32(out + 12, port);
  sys_PutBe16(out + 16, address);
  out[18] = resumed;
}
void call_SaveAddress(uint16_t address) {
  PLACEHOLDER("call_SaveAddress");
  Record("call_SaveAddress " + Num(address));
}
void call_SetListFlag(uint8_t flag) {
  PLACEHOLDER("call_SetListFlag");
  Record("call_SetListFlag " + Num(flag));
}
void call_SetSavedList(uint16_t list) {
  PLACEHOLDER("call_SetSavedList");
  Record("call_SetSavedList " + Num(list));
}
uint16_t call_GetAlternateList(uint16_t list) {
  PLACEHOLDER("call_GetAlternateList");
  return g.alternate_list != 0xFFFF ? g.alternate_list : list;
}
void call_SetAlternateList(uint16_t list, uint32_t node, uint32_t port) {
  PLACEHOLDER("call_SetAlternateList");
  Record("call_SetAlternateList " + Num(list) + " " + Num(node) + " " + Num(port));
  g.alternate_list = list;
  call_SendAlternateList(list, static_cast<uint8_t>(node), static_cast<uint8_t>(port));
}
void call_ApplyAddress(uint16_t) { PLACEHOLDER("call_ApplyAddress"); }
