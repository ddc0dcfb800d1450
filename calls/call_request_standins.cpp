#include "calls/call_request_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallRequestFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }


}  // namespace

CallRequestFake* call_RequestFake() { return &g; }
void call_RequestStandinsTestReset() { g = {}; }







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

void call_ClearSelectionBusy() {
  PLACEHOLDER("call_ClearSelectionBusy");
  Record("call_ClearSelectionBusy");
}
void call_ClearSelectionHeld() {
  PLACEHOLDER("call_ClearSelectionHeld");
  Record("call_ClearSelectionHeld");
}
uint32_t call_GetSelectionHandle() {
  PLACEHOLDER("call_GetSelectionHandle");
  return g.sel_handle;
}
bool call_IsListUsableCached(uint16_t) {
  PLACEHOLDER("call_IsListUsableCached");
  return g.sel_list_usable;
}
bool call_IsTrunkBusy() {
  PLACEHOLDER("call_IsTrunkBusy");
  return g.sel_trunk_busy;
}
uint16_t call_GetTrunkList() {
  PLACEHOLDER("call_GetTrunkList");
  return g.sel_trunk_list;
}
bool call_IsHeldPending() {
  PLACEHOLDER("call_IsHeldPending");
  return g.sel_held_pending;
}
void call_SetCurrentChannel(uint16_t channel) {
  PLACEHOLDER("call_SetCurrentChannel");
  Record("call_SetCurrentChannel " + Num(channel));
}
void call_SetSelectedChannel(uint16_t address) {
  PLACEHOLDER("call_SetSelectedChannel");
  Record("call_SetSelectedChannel " + Num(address));
}
void call_RefreshSavedAddress() {
  PLACEHOLDER("call_RefreshSavedAddress");
  Record("call_RefreshSavedAddress");
}
void call_OnFirstActivation() {
  PLACEHOLDER("call_OnFirstActivation");
  Record("call_OnFirstActivation");
}
void call_SendAlternateList(uint16_t list, uint8_t node, uint8_t port) {
  PLACEHOLDER("call_SendAlternateList");
  Record("call_SendAlternateList " + Num(list) + " " + Num(node) + " " + Num(port));
}
