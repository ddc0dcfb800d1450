#include "calls/call_request_standins.h"

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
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

bool call_IsSelectionBusy() {
  PLACEHOLDER("call_IsSelectionBusy");
  return g.selection_busy;
}
uint32_t call_GetListKind() {
  PLACEHOLDER("call_GetListKind");
  return g.list_kind;
}
uint32_t call_GetListMode() {
  PLACEHOLDER("call_GetListMode");
  return g.list_mode;
}
uint8_t call_GetHoldFlag() {
  PLACEHOLDER("call_GetHoldFlag");
  return 0;
}
uint16_t call_GetHeldAddress() {
  PLACEHOLDER("call_GetHeldAddress");
  return 0;
}
bool call_IsChannelUsable(uint16_t) {
  PLACEHOLDER("call_IsChannelUsable");
  return g.channel_usable;
}

bool call_DirectTrunkedChange(uint32_t node, uint32_t port, uint16_t channel, uint8_t member, uint16_t address) {
  PLACEHOLDER("call_DirectTrunkedChange");
  Record("call_DirectTrunkedChange " + Num(node) + " " + Num(port) + " " + Num(channel) + " " + Num(member) + " " +
         Num(address));
  return g.direct_ok;
}

void call_RequestTrunkedChange(uint16_t entry, uint32_t node, uint32_t port) {
  PLACEHOLDER("call_RequestTrunkedChange");
  Record("call_RequestTrunkedChange " + Num(entry) + " " + Num(node) + " " + Num(port));
}

void call_SetSelectedAddressIndex(uint16_t entry) {
  PLACEHOLDER("call_SetSelectedAddressIndex");
  g.selected_entry = entry;
}
uint16_t call_GetSelectedAddressIndex() {
  PLACEHOLDER("call_GetSelectedAddressIndex");
  return g.selected_entry;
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
