#include "calls/session_slot_standins.h"

#include <cstring>

#include "core/msg.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

CallSessionSlotFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

void Invoke(const SessionSlotOps* ops, uint32_t report, uint32_t value) {
  if (ops == nullptr) return;
  void (*const fns[])(uint32_t) = {ops->started, ops->progress, ops->failure, ops->ended, ops->repeat};
  if (report < sizeof fns / sizeof fns[0] && fns[report] != nullptr) fns[report](value);
}

struct ScriptArgs {
  const SessionSlotOps* ops;
  uint32_t report;
  uint32_t value;
};

void RunScriptStep(void* args) {
  ScriptArgs a;
  std::memcpy(&a, args, sizeof a);
  Invoke(a.ops, a.report, a.value);
}

}  // namespace

CallSessionSlotFake* call_SessionSlotFake() { return &g; }
void call_SessionSlotStandinsTestReset() { g = {}; }

void call_SessionSlotReport(uint32_t report, uint32_t value) {
  if (!g.opens.empty()) Invoke(g.opens.back().ops, report, value);
}

uint8_t call_SessionSlotOpen(uint32_t flag, const SessionSlotOps* ops, uint32_t, const SessionSlotParams* params,
                             uint32_t slotClass, uint32_t noWait) {
  PLACEHOLDER("call_SessionSlotOpen");
  Record("call_SessionSlotOpen " + Num(flag) + " " + Num(slotClass) + " " + Num(noWait));
  sys_StandinKeep(g.opens, decltype(g.opens)::value_type{flag, ops, params != nullptr ? *params : SessionSlotParams{}, slotClass, noWait});
  for (const SessionSlotScriptStep& step : g.script) {
    const ScriptArgs a{ops, step.report, step.value};
    std::memcpy(sys_PostCall(TASK_PERS, RunScriptStep, sizeof a), &a, sizeof a);
    sys_PostCommit(TASK_PERS);
  }
  return g.slot;
}
void call_SessionSlotClose(uint8_t slot, uint32_t reason) {
  PLACEHOLDER("call_SessionSlotClose");
  Record("call_SessionSlotClose " + Num(slot) + " " + Num(reason));
}
void call_SessionSlot2Active(bool active) {
  PLACEHOLDER("call_SessionSlot2Active");
  Record("call_SessionSlot2Active " + Num(active ? 1 : 0));
}
void call_SessionSlotTransferStart(uint32_t a, uint32_t b, uint32_t c) {
  PLACEHOLDER("call_SessionSlotTransferStart");
  Record("call_SessionSlotTransferStart " + Num(a) + " " + Num(b) + " " + Num(c));
}
void call_SessionSlotHandValue(uint32_t value) {
  PLACEHOLDER("call_SessionSlotHandValue");
  Record("call_SessionSlotHandValue " + Num(value));
}
void call_SessionSlotHandEnd() {
  PLACEHOLDER("call_SessionSlotHandEnd");
  Record("call_SessionSlotHandEnd");
}
void call_SessionSlotEndCurrent() {
  PLACEHOLDER("call_SessionSlotEndCurrent");
  Record("call_SessionSlotEndCurrent");
}
bool call_SessionSlotAddressCheck(uint16_t) {
  PLACEHOLDER("call_SessionSlotAddressCheck");
  return !g.address_refused;
}
bool call_SessionSlotSelect(uint16_t channel, uint16_t entry) {
  PLACEHOLDER("call_SessionSlotSelect");
  Record("call_SessionSlotSelect " + Num(channel) + " " + Num(entry));
  return g.select_taken;
}
uint8_t call_SessionSlotCurrent() {
  PLACEHOLDER("call_SessionSlotCurrent");
  return g.current;
}
bool call_SessionSlotRefuses() {
  PLACEHOLDER("call_SessionSlotRefuses");
  return g.refuses;
}
bool call_SessionSlotCondition() {
  PLACEHOLDER("call_SessionSlotCondition");
  return g.condition;
}
void call_SessionSlotLoadOptions(uint16_t network) {
  PLACEHOLDER("call_SessionSlotLoadOptions");
  Record("call_SessionSlotLoadOptions " + Num(network));
}
void call_SessionSlotHoldOver() {
  PLACEHOLDER("call_SessionSlotHoldOver");
  Record("call_SessionSlotHoldOver");
}

uint32_t call_IsSecureChannel(uint16_t) {
  PLACEHOLDER("call_IsSecureChannel");
  return g.secure;
}
bool call_IsSessionNotIdle() {
  PLACEHOLDER("call_IsSessionNotIdle");
  return g.session_not_idle;
}

void call_SessionLayerRequest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  PLACEHOLDER("call_SessionLayerRequest");
  Record("call_SessionLayerRequest " + Num(kind) + " " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d));
}

bool call_SessionLayerAcceptsReselect() {
  PLACEHOLDER("call_SessionLayerAcceptsReselect");
  return g.accepts_reselect;
}

void call_ControllerKind1Begin() {
  PLACEHOLDER("call_ControllerKind1Begin");
  Record("call_ControllerKind1Begin");
}
void call_ControllerKind1End() {
  PLACEHOLDER("call_ControllerKind1End");
  Record("call_ControllerKind1End");
}
uint16_t call_ControllerChannel() {
  PLACEHOLDER("call_ControllerChannel");
  return g.controller_channel;
}

bool call_ConvMessageSessionStart(ConvSessionEndFn, uint8_t node, uint8_t port, uint16_t destination,
                                  const char* text, uint32_t options) {
  PLACEHOLDER("call_ConvMessageSessionStart");
  Record("call_ConvMessageSessionStart " + Num(node) + " " + Num(port) + " " + Num(destination) + " " +
         (text != nullptr ? text : "") + " " + Num(options));
  return g.conv_started;
}
bool call_ConvStatusSessionStart(ConvSessionEndFn, uint8_t node, uint8_t port, uint16_t destination, uint32_t value,
                                 uint32_t options) {
  PLACEHOLDER("call_ConvStatusSessionStart");
  Record("call_ConvStatusSessionStart " + Num(node) + " " + Num(port) + " " + Num(destination) + " " + Num(value) +
         " " + Num(options));
  return g.conv_started;
}
bool call_ConvDataSessionStart(ConvSessionEndFn, uint8_t node, uint8_t port, uint16_t destination, uint32_t value,
                               uint32_t options) {
  PLACEHOLDER("call_ConvDataSessionStart");
  Record("call_ConvDataSessionStart " + Num(node) + " " + Num(port) + " " + Num(destination) + " " + Num(value) +
         " " + Num(options));
  return g.conv_started;
}
