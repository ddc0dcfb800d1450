#include "calls/session_object_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

CallObjectsFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

CallObjectsFake* call_ObjectsFake() { return &g; }
void call_ObjectsStandinsTestReset() { g = {}; }

void call_ObjectsTellAddress(uint16_t address) {
  PLACEHOLDER("call_ObjectsTellAddress");
  Record("call_ObjectsTellAddress " + Num(address));
}
void call_ObjectsTellNoAddress() {
  PLACEHOLDER("call_ObjectsTellNoAddress");
  Record("call_ObjectsTellNoAddress");
}
void call_ObjectsRefresh() {
  PLACEHOLDER("call_ObjectsRefresh");
  Record("call_ObjectsRefresh");
}
void call_ObjectsSelectionUnusable() {
  PLACEHOLDER("call_ObjectsSelectionUnusable");
  Record("call_ObjectsSelectionUnusable");
}
void call_ObjectsTrunkedEnded() {
  PLACEHOLDER("call_ObjectsTrunkedEnded");
  Record("call_ObjectsTrunkedEnded");
}
uint32_t call_ObjectsStateWord() {
  PLACEHOLDER("call_ObjectsStateWord");
  return g.state_word;
}
void call_ObjectsTellState(uint32_t value) {
  PLACEHOLDER("call_ObjectsTellState");
  Record("call_ObjectsTellState " + Num(value));
}
bool call_ObjectsFirstSlotFree() {
  PLACEHOLDER("call_ObjectsFirstSlotFree");
  return g.first_slot_free;
}
bool call_ObjectsAccept(uint32_t) {
  PLACEHOLDER("call_ObjectsAccept");
  return g.accept;
}
void call_ObjectsEvent(uint32_t event, uint32_t form) {
  PLACEHOLDER("call_ObjectsEvent");
  Record("call_ObjectsEvent " + Num(event) + " " + Num(form));
}
void call_ObjectsSetupStarted(uint32_t tag) {
  PLACEHOLDER("call_ObjectsSetupStarted");
  Record("call_ObjectsSetupStarted " + Num(tag));
}
uint32_t call_ObjectsCurrentValue() {
  PLACEHOLDER("call_ObjectsCurrentValue");
  return g.current_value;
}
void call_ObjectsCallIdle() {
  PLACEHOLDER("call_ObjectsCallIdle");
  Record("call_ObjectsCallIdle");
}
bool call_ObjectsLinked() {
  PLACEHOLDER("call_ObjectsLinked");
  return g.linked;
}

void call_ObjectsLinkedCleanup() {
  PLACEHOLDER("call_ObjectsLinkedCleanup");
  Record("call_ObjectsLinkedCleanup");
}
void call_FeatureCallResumes() {
  PLACEHOLDER("call_FeatureCallResumes");
  Record("call_FeatureCallResumes");
}
void call_FeatureCallKind(uint32_t kind) {
  PLACEHOLDER("call_FeatureCallKind");
  Record("call_FeatureCallKind " + Num(kind));
}
void call_FeatureHeldChannel(uint16_t channel) {
  PLACEHOLDER("call_FeatureHeldChannel");
  Record("call_FeatureHeldChannel " + Num(channel));
}
bool call_GetPendingAddress(uint16_t* address) {
  PLACEHOLDER("call_GetPendingAddress");
  if (!g.has_pending_address) return false;
  *address = g.pending_address;
  return true;
}
void call_DataPathChannel(uint16_t channel, uint8_t service) {
  PLACEHOLDER("call_DataPathChannel");
  Record("call_DataPathChannel " + Num(channel) + " " + Num(service));
}
void call_ObjectsNetworkReset(uint16_t network) {
  PLACEHOLDER("call_ObjectsNetworkReset");
  Record("call_ObjectsNetworkReset " + Num(network));
}
void call_PostCallParameters(uint8_t flag11570, uint16_t value11572, uint8_t bit11509, uint8_t locA, uint8_t locB) {
  PLACEHOLDER("call_PostCallParameters");
  Record("call_PostCallParameters " + Num(flag11570) + " " + Num(value11572) + " " + Num(bit11509) + " " + Num(locA) +
         " " + Num(locB));
}

void call_ObjectsLinkedClose(uint32_t reason) {
  PLACEHOLDER("call_ObjectsLinkedClose");
  Record("call_ObjectsLinkedClose " + Num(reason));
}

bool call_SessionTextSend(SessionTextDoneFn, uint8_t node, uint8_t port, uint16_t channel, uint32_t a, uint32_t b,
                          const char* text) {
  PLACEHOLDER("call_SessionTextSend");
  Record("call_SessionTextSend " + Num(node) + " " + Num(port) + " " + Num(channel) + " " + Num(a) + " " + Num(b) +
         " " + std::string(text));
  return g.accept;
}
