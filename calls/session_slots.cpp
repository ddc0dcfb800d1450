#include "calls/session_slots.h"

#include "calls/channel_selection.h"
#include "calls/session_slots_test_hooks.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/signalling_session.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"

namespace {

// A report on its way to a slot's call-back. `slot` SLOT_NONE: a refused
// open's failure, delivered whatever the slots hold.
struct PostedReport {
  const SessionSlotOps* ops;
  uint8_t slot;
  uint32_t count;
  uint32_t report;
  uint32_t value;
};

struct Slot {
  SessionSlotRecord r;
  SwStartCount starts;  // bumped at every open and close
};

struct Layer {
  bool started;
  Slot slots[CALL_SESSION_SLOTS];
  uint8_t current;
  bool slot2Active;
  uint32_t transfer[3];
  uint32_t handValue;
  uint32_t opens;
  uint32_t refusals;
  uint16_t optionsNetwork;
  uint32_t selects;
  uint16_t selected[4][2];
  uint32_t layerRequests;
  uint32_t lastRequest[5];
  bool holdReports;  // tests: taken slots post no failure
  bool scripted;     // tests: taken slots post the script
  uint32_t scriptSteps;
  SessionSlotScriptStep script[CALL_SESSION_SLOT_SCRIPT_MAX];
};

constexpr uint16_t kNoNetwork = 0xFFFF;
constexpr uint32_t kSelectNode = 4;
constexpr uint32_t kSelectPort = 2;
constexpr uint32_t kPrimaryKeySet = 1;
constexpr uint32_t kCloseCurrentReason = 3;
constexpr uint32_t kConvMessage = 1;
constexpr uint32_t kConvStatus = 2;
constexpr uint32_t kConvData = 3;

Layer g = {false, {}, SLOT_NONE, false, {}, 0, 0, 0, kNoNetwork, 0, {}, 0, {}, false, false, 0, {}};

void Call(const SessionSlotOps* ops, uint32_t report, uint32_t value) {
  if (ops == nullptr) return;
  void (*const fns[])(uint32_t) = {ops->started, ops->progress, ops->failure, ops->ended, ops->repeat};
  if (report < sizeof fns / sizeof fns[0] && fns[report] != nullptr) fns[report](value);
}

bool AnyUsed() {
  for (const Slot& s : g.slots)
    if (s.r.used) return true;
  return false;
}

void Free(uint8_t slot, uint32_t reason) {
  Slot& s = g.slots[slot];
  s.r.used = false;
  s.r.closeReason = reason;
  (void)sys_StartCountBump(&s.starts);
  if (g.current == slot) g.current = SLOT_NONE;
}

void Deliver(void* args) {
  const PostedReport p = sys_ValueOf<PostedReport>(args);
  if (p.slot == SLOT_NONE) {
    Call(p.ops, p.report, p.value);
    return;
  }
  Slot& s = g.slots[p.slot];
  if (!sys_StartCountCurrent(&s.starts, p.count) || !s.r.used) return;
  // A failure (or an air side's end) ends the slot: it is free before the
  // opener hears it, so the opener may open again from its call-back.
  if (p.report == SLOT_REPORT_FAILURE || p.report == SLOT_REPORT_ENDED) Free(p.slot, 0);
  Call(p.ops, p.report, p.value);
}

void Post(const PostedReport& p) { sys_PostValue(TASK_PERS, Deliver, p); }

uint8_t Refuse(const SessionSlotOps* ops) {
  ++g.refusals;
  Post({ops, SLOT_NONE, 0, SLOT_REPORT_FAILURE, SLOT_RESULT_REFUSED});
  return SLOT_NONE;
}

// The one conventional session the signalling session runs: its end
// call-back and its session object, until the session finishes.
struct ConvRun {
  ConvSessionEndFn end;
  SessionObject* session;
};
ConvRun g_conv = {nullptr, nullptr};

void ConvFinished(SessionObject* session, uint32_t status) {
  const ConvSessionEndFn end = g_conv.end;
  g_conv = {nullptr, nullptr};
  cp_SessionFree(session);
  if (end != nullptr) end(status);
}
constexpr SessionOwnerOps kConvOwner = {nullptr, ConvFinished};

bool ConvStart(uint32_t a, ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination, uint32_t c,
               const void* data) {
  cp_SignallingSessionInit();
  if (!cp_SignallingSessionIdle() || g_conv.session != nullptr) return false;
  // No free object refuses the start (the pool logs it): peers' requests
  // start these sessions, so running out must not stop the radio.
  SessionObject* session = cp_SessionAlloc();
  if (session == nullptr) return false;
  session->requesterNode = node;
  session->requesterPort = port;
  session->channel = CP_SESSION_NO_CHANNEL;  // the session runs on the current channel
  g_conv = {end, session};
  cp_SignallingSessionStart(a, destination, c, data, &kConvOwner, session);
  return true;
}

}  // namespace

void call_ServicesStartC() {
  for (uint8_t i = 0; i < CALL_SESSION_SLOTS; ++i)
    if (g.slots[i].r.used) Free(i, 0);
  g.current = SLOT_NONE;
  g.slot2Active = false;
  g.started = true;
  g.holdReports = false;  // a boot ends a test's hold or script
  g.scripted = false;
}

uint8_t call_SessionSlotOpen(uint32_t flag, const SessionSlotOps* ops, uint32_t, const SessionSlotParams* params,
                             uint32_t slotClass, uint32_t noWait) {
  if (noWait != 0 && AnyUsed()) return Refuse(ops);
  uint8_t slot = SLOT_NONE;
  for (uint8_t i = 0; i < CALL_SESSION_SLOTS && slot == SLOT_NONE; ++i)
    if (!g.slots[i].r.used) slot = i;
  if (slot == SLOT_NONE) return Refuse(ops);
  Slot& s = g.slots[slot];
  s.r = {true, flag, ops, params != nullptr ? *params : SessionSlotParams{}, slotClass, noWait, 0};
  const uint32_t count = sys_StartCountBump(&s.starts);
  g.current = slot;
  ++g.opens;
  if (g.scripted) {
    for (uint32_t i = 0; i < g.scriptSteps; ++i) Post({ops, slot, count, g.script[i].report, g.script[i].value});
  } else if (!g.holdReports) {
    Post({ops, slot, count, SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED});
  }
  return slot;
}

void call_SessionSlotClose(uint8_t slot, uint32_t reason) {
  if (slot >= CALL_SESSION_SLOTS || !g.slots[slot].r.used) return;
  Free(slot, reason);
}

void call_SessionSlot2Active(bool active) { g.slot2Active = active; }

void call_SessionSlotTransferStart(uint32_t a, uint32_t b, uint32_t c) {
  g.transfer[0] = a;
  g.transfer[1] = b;
  g.transfer[2] = c;
}

void call_SessionSlotHandValue(uint32_t value) { g.handValue = value; }
void call_SessionSlotHandEnd() { call_SessionSlotClose(2, 0); }

uint8_t call_SessionSlotCurrent() { return g.current; }

bool call_SessionSlotRefuses() {
  for (const Slot& s : g.slots)
    if (!s.r.used) return false;
  return true;
}

bool call_SessionSlotFree(uint8_t slot) { return slot < CALL_SESSION_SLOTS && !g.slots[slot].r.used; }

bool call_SessionsBusy() { return AnyUsed(); }
bool call_SessionSlotCondition() { return false; }

void call_SessionSlotLoadOptions(uint16_t network) { g.optionsNetwork = network; }

void call_SessionSlotEndCurrent() {
  if (g.current != SLOT_NONE) call_SessionSlotClose(g.current, kCloseCurrentReason);
}
void call_SessionSlotHoldOver() { call_SessionSlotEndCurrent(); }

bool call_SessionSlotIsFree(uint32_t handle) {
  return handle < CALL_SESSION_SLOTS && call_SessionSlotFree(static_cast<uint8_t>(handle));
}

uint32_t call_SessionSlotRelease(uint32_t handle) {
  if (g.current == SLOT_NONE || handle != g.current) return 0;
  call_SessionSlotEndCurrent();
  return 1;
}

bool call_SessionSlotAddressCheck(uint16_t channel) {
  uint16_t network = CFG_NONE;
  return cfg_GetChannelNetwork(channel, &network) && network != CFG_NONE;
}

bool call_SessionSlotSelect(uint16_t channel, uint16_t entry) {
  if (call_SessionSlotRefuses()) return false;
  call_SubmitChannelChange(kSelectNode, kSelectPort, channel, entry, &TrunkSessionOps, 0, 0, call_ChangeChannel);
  uint16_t* kept = g.selected[g.selects % 4];
  kept[0] = channel;
  kept[1] = entry;
  ++g.selects;
  return true;
}

uint32_t call_IsSecureChannel(uint16_t channel) {
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network) || network == CFG_NONE) return 0;
  KeySelection sel{};
  trk_LoadNetworkKeySelection(kPrimaryKeySet, network, &sel);
  return sel.mode == 2 || (sel.mode == 1 && trk_GetSecureSwitch() != 0) ? 1 : 0;
}

bool call_IsSessionNotIdle() { return !g.started || AnyUsed(); }

void call_SessionLayerRequest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  ++g.layerRequests;
  const uint32_t r[5] = {kind, a, b, c, d};
  for (uint32_t i = 0; i < 5; ++i) g.lastRequest[i] = r[i];
}

bool call_SessionLayerAcceptsReselect() { return false; }

bool call_ConvMessageSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                                  const char* text, uint32_t options) {
  return ConvStart(kConvMessage, end, node, port, destination, options, text);
}
bool call_ConvStatusSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                                 uint32_t value, uint32_t) {
  return ConvStart(kConvStatus, end, node, port, destination, value, nullptr);
}
bool call_ConvDataSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                               uint32_t value, uint32_t) {
  return ConvStart(kConvData, end, node, port, destination, value, nullptr);
}

// ---- Test access ------------------------------------------------------------------

SessionSlotsView call_SessionSlotsTestView() {
  SessionSlotsView v{};
  v.started = g.started;
  for (uint32_t i = 0; i < CALL_SESSION_SLOTS; ++i) v.slots[i] = g.slots[i].r;
  v.current = g.current;
  v.slot2Active = g.slot2Active;
  for (uint32_t i = 0; i < 3; ++i) v.transfer[i] = g.transfer[i];
  v.handValue = g.handValue;
  v.opens = g.opens;
  v.refusals = g.refusals;
  for (const Slot& s : g.slots) v.dropped += s.starts.stale;
  v.optionsNetwork = g.optionsNetwork;
  v.selects = g.selects;
  for (uint32_t i = 0; i < 4; ++i) {
    v.selected[i][0] = g.selected[i][0];
    v.selected[i][1] = g.selected[i][1];
  }
  v.layerRequests = g.layerRequests;
  for (uint32_t i = 0; i < 5; ++i) v.lastRequest[i] = g.lastRequest[i];
  return v;
}

void call_SessionSlotsTestReset(bool started) {
  // The start counters run on, so a report an earlier test left posted is dropped.
  for (Slot& s : g.slots) {
    const uint32_t count = sys_StartCountBump(&s.starts);
    s = {};
    s.starts.count = count;
  }
  g.started = started;
  g.current = SLOT_NONE;
  g.slot2Active = false;
  g.transfer[0] = g.transfer[1] = g.transfer[2] = 0;
  g.handValue = 0;
  g.opens = 0;
  g.refusals = 0;
  g.optionsNetwork = kNoNetwork;
  g.selects = 0;
  g.layerRequests = 0;
  for (uint32_t& w : g.lastRequest) w = 0;
  g.holdReports = false;
  g.scripted = false;
  g_conv = {nullptr, nullptr};
}

void call_SessionSlotsTestScript(const SessionSlotScriptStep* steps, uint32_t count) {
  g.scripted = steps != nullptr;
  g.scriptSteps = 0;
  for (uint32_t i = 0; steps != nullptr && i < count && i < CALL_SESSION_SLOT_SCRIPT_MAX; ++i) {
    g.script[i] = steps[i];
    ++g.scriptSteps;
  }
}

void call_SessionSlotsTestHoldReports(bool hold) { g.holdReports = hold; }

void call_SessionSlotsTestReport(uint8_t slot, uint32_t report, uint32_t value) {
  if (slot >= CALL_SESSION_SLOTS) return;
  const Slot& s = g.slots[slot];
  // A failure or an end from the air side frees the slot, as the layer's
  // own failure does.
  if ((report == SLOT_REPORT_FAILURE || report == SLOT_REPORT_ENDED) && s.r.used) Free(slot, 0);
  Call(s.r.ops, report, value);
}

void call_SessionSlotsTestReportLast(uint32_t report, uint32_t value) {
  uint8_t last = g.current;
  if (last == SLOT_NONE) last = 0;
  call_SessionSlotsTestReport(last, report, value);
}
