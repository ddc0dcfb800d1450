#include "calls/session_slots.h"

#include "calls/channel_selection.h"
#include "calls/data_support.h"
#include "calls/slots/request_posting.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/upcalls.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/inband_service.h"
#include "cp/network/signalling_session.h"
#include "p25/packet_data/data_bridge.h"
#include "pers/status/request_gate.h"
#include "serial_cmd/scp_session.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"
#include "trunking/text_service.h"
#include "trunking/unit_services.h"
#include "trunking/unit_services_send.h"

namespace {

// A report on its way to a slot's call-back. `slot` SLOT_NONE: a refused
// open's failure, delivered whatever the slots hold. `final`: the report
// ends the slot (failure and ended always; a signalling finish too).
struct PostedReport {
  const SessionSlotOps* ops;
  uint8_t slot;
  uint32_t count;
  uint32_t report;
  uint32_t value;
  bool final;
};

struct Slot {
  SessionSlotRecord r;
  SwStartCount starts;  // bumped at every open and close
  uint8_t request;      // the request slot carrying it; PERS_REQUEST_SLOT_END none
  bool accepted;        // the CP task took its request (0x0C0B)
  bool cancelAsked;     // its data request's withdrawal was asked for
  bool bridge;          // its data request holds the packet data bridge open
  SwTimer* guard;
  SwStartCount guardStarts;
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
constexpr uint32_t kKeyCountBits = 24;
constexpr uint16_t kBlockFlag = 0x2000;
constexpr uint32_t kKeyCountMask = (1u << kKeyCountBits) - 1;

// The request slot's key of a slot's open: the slot and its start count.
uint32_t KeyOf(uint8_t slot) {
  return static_cast<uint32_t>(slot) << kKeyCountBits | (g.slots[slot].starts.count & kKeyCountMask);
}

struct Parked {
  bool used;
  SwTimer* timer;
  SwStartCount starts;
};
Parked g_parked[PERS_REQUEST_SLOTS] = {};

void Unpark(uint8_t request) {
  if (request >= PERS_REQUEST_SLOTS) return;
  Parked& p = g_parked[request];
  p.used = false;
  (void)sys_StartCountBump(&p.starts);
  if (p.timer != nullptr) sys_TimerStopIfActive(p.timer);
}

// Forgets every parked request slot (the gate was emptied).
void UnparkAll() {
  for (uint8_t i = 0; i < PERS_REQUEST_SLOTS; ++i) Unpark(i);
}

// A parked request slot's answers: dropped; a final one ends the parking
// (the gate releases the request slot after it).
void ParkedAccepted(uint8_t, uint32_t) {}
void ParkedResult(uint8_t request, uint32_t, uint32_t* value) {
  *value &= ~0x80u;  // never kept
  Unpark(request);
}
void ParkedDone(uint8_t request, uint32_t) { Unpark(request); }
void ParkedDoneB(uint8_t request, uint32_t, uint32_t*) { Unpark(request); }
constexpr RequestSlotOps kParkedOps = {ParkedAccepted, ParkedResult, ParkedDone, ParkedDoneB, ParkedDone};

struct ParkExpiry {
  uint8_t request;
  uint32_t count;
};
void ParkExpired(void* args) {
  const auto e = sys_ValueOf<ParkExpiry>(args);
  Parked& p = g_parked[e.request];
  if (!sys_StartCountCurrent(&p.starts, e.count) || !p.used) return;
  p.used = false;
  // Still the parked one (a gate emptied since may have given it away).
  if (pers_RequestSlotIsActive(e.request, &kParkedOps)) pers_ReleaseRequestSlot(e.request);
}
void ParkFired(uint32_t* arg) {
  const auto request = static_cast<uint8_t>(*arg);
  sys_PostValue(TASK_PERS, ParkExpired, ParkExpiry{request, sys_StartCountNow(&g_parked[request].starts)});
}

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

void GuardStop(Slot& s) {
  (void)sys_StartCountBump(&s.guardStarts);
  if (s.guard != nullptr) sys_TimerStopIfActive(s.guard);
}

// The one status update the unit services run for a slot: its slot and the
// open it belongs to (the unit services hold one status exchange at a time).
struct UnitRun {
  uint8_t slot;
  uint32_t count;
};
UnitRun g_unit = {SLOT_NONE, 0};
// The one text the trunked text service carries for a slot (the service
// keeps the call-backs of its latest send only).
UnitRun g_text = {SLOT_NONE, 0};

// The packet data bridge is opened (CP 0x1816 with 1) ahead of a slot's
// data request and closed when the last slot holding it ends. The serial
// protocol's transparent mode opens and closes it for itself: while that
// mode runs the slots neither open nor close it.
void BridgeRelease(Slot& s);

// A request slot whose session slot ended while its CP answer may still
// come is parked: kept out of the gate's free list, so the answer cannot
// reach a newer request given the same number. Its final answer releases it
// (the gate does) and is dropped here; without one it is released after
// CALL_SESSION_SLOT_PARK_MS.
void Park(uint8_t request);
const RequestSlotOps* RequestOps();

// A status update the unit services still run for the slot ends with it;
// its request slot is parked.
void Free(uint8_t slot, uint32_t reason) {
  Slot& s = g.slots[slot];
  if (s.request != PERS_REQUEST_SLOT_END)
    Park(s.request);
  if (g_unit.slot == slot) {
    g_unit = {SLOT_NONE, 0};
    trk_StatusEnd(USV_RESULT_FAILED);
  }
  if (g_text.slot == slot) g_text = {SLOT_NONE, 0};
  BridgeRelease(s);
  s.r.used = false;
  s.r.closeReason = reason;
  s.request = PERS_REQUEST_SLOT_END;
  s.accepted = false;
  s.cancelAsked = false;
  GuardStop(s);
  (void)sys_StartCountBump(&s.starts);
  if (g.current == slot) g.current = SLOT_NONE;
}

void Park(uint8_t request) {
  if (request >= PERS_REQUEST_SLOTS || !pers_RequestSlotIsActive(request, RequestOps())) return;
  pers_SetRequestSlotOps(request, request, &kParkedOps);
  Parked& p = g_parked[request];
  p.used = true;
  if (p.timer == nullptr) p.timer = sys_TimerCreateArg(ParkFired, request);
  (void)sys_StartCountBump(&p.starts);
  sys_TimerStart(p.timer, CALL_SESSION_SLOT_PARK_MS);
  // Still held by the gate: taken back before it reaches the CP task; its
  // done C ends the parking at once.
  (void)pers_RequestWithdrawQueued(request);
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
  if (p.final || p.report == SLOT_REPORT_FAILURE || p.report == SLOT_REPORT_ENDED) Free(p.slot, 0);
  Call(p.ops, p.report, p.value);
}

void Post(const PostedReport& p) { sys_PostValue(TASK_PERS, Deliver, p); }

bool BridgeHeld() {
  for (const Slot& s : g.slots)
    if (s.bridge) return true;
  return false;
}

void BridgeHold(Slot& s) {
  if (s.bridge || scp_IsTransparentModeActive() != 0) return;
  if (!BridgeHeld()) cp_ModemNopPost(1);
  s.bridge = true;
}

void BridgeRelease(Slot& s) {
  if (!s.bridge) return;
  s.bridge = false;
  if (!BridgeHeld() && scp_IsTransparentModeActive() == 0) cp_ModemNopPost(0);
}

uint8_t Refuse(const SessionSlotOps* ops) {
  ++g.refusals;
  Post({ops, SLOT_NONE, 0, SLOT_REPORT_FAILURE, SLOT_RESULT_REFUSED, true});
  return SLOT_NONE;
}

// ---- The slots' requests to the CP task --------------------------------------------
//
// Road by request (never the 0x1804 session command: the channel mode's
// event operation would key a voice transmission):
//   a signalling request (call_SessionSlotStart, params.signalling) ->
//     0x1809: type word A, value word B, word C, options the flags byte;
//   every other request (data, status and text transfers, call and answer
//     slots, the data state session) -> 0x180A with the request's octets:
//     the text's characters when it has a text, else the status number and
//     its companion when it has one, else the kind and the record value
//     (u16), marked as a block-form frame of that many octets. The CP task
//     gives it to the data bridge (a P25 datagram to the codeplug's
//     destination) or the in-band modem (an in-band frame) by operating mode.
//     Outside trunked scope the slot holds the bridge open for its request
//     (CP 0x1816 with 1 ahead of the 0x180A, with 0 when the last holding
//     slot ends), unless the serial protocol's transparent mode holds it;
//     a closed bridge would refuse the request (0x0C0A with value 0).
//
// The request slot's answers, by road, become one report (the slot ends on
// every one but the data road's 0x0C0B and the signalling road's 0x0C0B):
//   answer           data road                 signalling road
//   0x0C0B accepted  nothing (guard runs on)   started(0)
//   0x141E/0x0C0A v  failure(v)                failure(v) for the refusals
//                                              0x100 / 0x400, else progress(v)
//                                              (finished with result), final
//   0x0C09 done A    ended(0), ended(1) after  ended(0)
//                    a cancel came too late
//   0x0C08 done B v  failure(v)                failure(v)
//   0x0C0E done C    ended(0): withdrawn       ended(0)
// So a transfer whose packet went out reports ended alone.
//
// On a trunked system a status request (a status number, no text) takes the
// unit services' status update instead (opcode 0x18 to the network's
// configured status target: the unit of 0x1154A or the selected talkgroup),
// their road for a status there; the packet data bridge would refuse it. Its
// result becomes one report: acknowledged (0) or sent (5) -> ended(0);
// failed or timed out (1) -> failure(0x100); not allowed (2, also: no
// configured target) -> failure(0x400); busy (8) -> failure(0x40); denied
// (3, 4) -> failure(0x800); denied busy (9, reasons 0x25/0x27) ->
// failure(0x40). The exchange's own time-out (CALL_SESSION_SLOT_UNIT_MS)
// ends it before the guard below.
//
// On a trunked system a text takes the trunked text service (a datagram on
// SAP 50, MFID 216) to the same configured target, a unit or the selected
// talkgroup: delivered -> ended(0); the delivery failed -> failure(0x100);
// refused before sending (no target, a bad target, no packet data path) ->
// failure(0x400); a text of another slot still running -> failure(0x40).
//
// An accepted request whose end never comes fails after
// CALL_SESSION_SLOT_GUARD_MS with SLOT_RESULT_NOT_SERVED (a data request's
// datagram still waiting for the link is withdrawn), and its request slot is
// parked until its answer.

bool IsRefusal(uint32_t v) { return v == SLOT_RESULT_NOT_SERVED || v == SLOT_RESULT_CP_REFUSED; }

// The slot an answer's key names, when it is still the open it was posted
// for and still waits on that request slot.
Slot* Answered(uint8_t request, uint32_t key, uint8_t* index) {
  const uint32_t slot = key >> kKeyCountBits;
  if (slot >= CALL_SESSION_SLOTS) return nullptr;
  Slot& s = g.slots[slot];
  if (!s.r.used || (s.starts.count & kKeyCountMask) != (key & kKeyCountMask) || s.request != request) return nullptr;
  *index = static_cast<uint8_t>(slot);
  return &s;
}

// A final report ends the slot's wait on its request slot: one still active
// (its answer may yet come) is parked.
void Report(uint8_t index, uint32_t report, uint32_t value, bool final) {
  Slot& s = g.slots[index];
  if (final) {
    if (s.request != PERS_REQUEST_SLOT_END) Park(s.request);
    s.request = PERS_REQUEST_SLOT_END;
    GuardStop(s);
  }
  Post({s.r.ops, index, sys_StartCountNow(&s.starts), report, value, final});
}

// A final answer of the slot's request slot, which the gate releases.
void Answer(uint8_t index, uint32_t report, uint32_t value) {
  g.slots[index].request = PERS_REQUEST_SLOT_END;
  Report(index, report, value, true);
}

void OnAccepted(uint8_t request, uint32_t key) {
  uint8_t i = 0;
  Slot* s = Answered(request, key, &i);
  if (s == nullptr) return;
  s->accepted = true;
  if (s->r.params.signalling != 0) Report(i, SLOT_REPORT_STARTED, 0, false);
}
void OnResult(uint8_t request, uint32_t key, uint32_t* value) {
  *value &= ~0x80u;  // the request's end: the request slot is never kept
  uint8_t i = 0;
  Slot* s = Answered(request, key, &i);
  if (s == nullptr) return;
  const uint32_t v = *value;
  if (s->r.params.signalling != 0 && !IsRefusal(v)) {
    Answer(i, SLOT_REPORT_PROGRESS, v);
  } else {
    Answer(i, SLOT_REPORT_FAILURE, v);
  }
}
// Done A: the request's end. A data request whose withdrawal was asked for
// and came too late (its datagram already went) ends as delivered, so the
// opener does not report it cancelled.
void OnDoneA(uint8_t request, uint32_t key) {
  uint8_t i = 0;
  Slot* s = Answered(request, key, &i);
  if (s != nullptr) Answer(i, SLOT_REPORT_ENDED, s->cancelAsked ? SLOT_ENDED_DELIVERED : 0);
}
void OnDoneB(uint8_t request, uint32_t key, uint32_t* value) {
  uint8_t i = 0;
  if (Answered(request, key, &i) != nullptr) Answer(i, SLOT_REPORT_FAILURE, *value);
}
// Done C: a signalling request's end, or a data request withdrawn before it
// reached the air.
void OnDoneC(uint8_t request, uint32_t key) {
  uint8_t i = 0;
  if (Answered(request, key, &i) != nullptr) Answer(i, SLOT_REPORT_ENDED, 0);
}
constexpr RequestSlotOps kRequestOps = {OnAccepted, OnResult, OnDoneA, OnDoneB, OnDoneC};
const RequestSlotOps* RequestOps() { return &kRequestOps; }

bool UnitRoad(const SessionSlotParams& p) {
  return p.signalling == 0 && p.data == nullptr && p.statusNumber != MSG_STATUS_NONE && pers_IsTrunkedScope();
}

bool TextRoad(const SessionSlotParams& p) {
  return p.signalling == 0 && p.data != nullptr && pers_IsTrunkedScope();
}

// The text's end: ended, or failure with the word.
void TextEnd(bool delivered, uint32_t word) {
  const UnitRun run = g_text;
  g_text = {SLOT_NONE, 0};
  if (run.slot >= CALL_SESSION_SLOTS) return;
  Slot& s = g.slots[run.slot];
  if (!s.r.used || s.starts.count != run.count) return;
  if (delivered) {
    Report(run.slot, SLOT_REPORT_ENDED, 0, true);
  } else {
    Report(run.slot, SLOT_REPORT_FAILURE, word, true);
  }
}
void TextDelivered(uint32_t) { TextEnd(true, 0); }
void TextRefused(uint32_t) { TextEnd(false, SLOT_RESULT_CP_REFUSED); }
void TextNotDelivered(uint32_t) { TextEnd(false, SLOT_RESULT_NOT_SERVED); }
constexpr TextSendCallbacks kTextCallbacks = {nullptr, TextRefused, TextDelivered, TextNotDelivered, TextDelivered};

// Talkgroup addresses of the unit services: this base plus the group.
constexpr uint32_t kGroupAddressBase = 0xFEF000;
constexpr uint32_t kAllUnitsAddress = 0xFFFFFF;

// Hands the slot's text to the trunked text service; its call-backs end the
// slot (the guard covers a confirmation that never comes).
void PostText(uint8_t index) {
  Slot& s = g.slots[index];
  if (g_text.slot != SLOT_NONE) {
    Report(index, SLOT_REPORT_FAILURE, SLOT_RESULT_BUSY, true);
    return;
  }
  s.accepted = true;
  g_text = {index, s.starts.count};
  Suid target = {0, 0, 0};
  if (!trk_ConfiguredStatusTarget(&target)) {
    TextEnd(false, SLOT_RESULT_CP_REFUSED);
    return;
  }
  const bool group = target.unitId >= kGroupAddressBase && target.unitId != kAllUnitsAddress;
  const uint32_t to = group ? target.unitId - kGroupAddressBase : target.unitId;
  const auto* text = static_cast<const char*>(s.r.params.data);
  uint32_t length = 0;
  while (length < CALL_REQ_180A_OCTETS_MAX && text[length] != 0) ++length;
  trk_TextSend(to, group, reinterpret_cast<const uint8_t*>(text), length, &kTextCallbacks);
}

uint32_t UnitFailureWord(uint8_t result) {
  switch (result) {
    case USV_RESULT_NOT_ALLOWED: return SLOT_RESULT_CP_REFUSED;
    case USV_RESULT_BUSY:
    case USV_RESULT_DENIED_BUSY: return SLOT_RESULT_BUSY;
    case USV_RESULT_DENIED:
    case USV_RESULT_DENIED_REFUSED: return SLOT_RESULT_DENIED;
    default: return SLOT_RESULT_NOT_SERVED;
  }
}

void UnitStatusResult(uint8_t result) {
  const UnitRun run = g_unit;
  g_unit = {SLOT_NONE, 0};
  if (run.slot >= CALL_SESSION_SLOTS) return;
  Slot& s = g.slots[run.slot];
  if (!s.r.used || s.starts.count != run.count) return;
  if (result == USV_RESULT_ACKNOWLEDGED || result == USV_RESULT_SENT) {
    Report(run.slot, SLOT_REPORT_ENDED, 0, true);
  } else {
    Report(run.slot, SLOT_REPORT_FAILURE, UnitFailureWord(result), true);
  }
}

// Hands the slot's status to the unit services; their result ends the slot.
void PostUnitStatus(uint8_t index) {
  Slot& s = g.slots[index];
  s.accepted = true;
  g_unit = {index, s.starts.count};
  Suid target = {0, 0, 0};
  if (!trk_ConfiguredStatusTarget(&target)) {
    UnitStatusResult(USV_RESULT_NOT_ALLOWED);
    return;
  }
  trk_StatusUpdateSend(&target, s.r.params.statusNumber, false, false, CALL_SESSION_SLOT_UNIT_MS, UnitStatusResult);
}

// A data request is taken back where it waits: in the request gate's queue
// (it never reaches the CP task; done C at once), else at the data bridge
// (the datagram still waiting for the link; the bridge answers done C when
// it finds it).
void Withdraw(uint8_t request) {
  if (!pers_RequestWithdrawQueued(request)) pd_BridgeWithdrawPost(request);
}

// The guard: an accepted request whose end never came.
struct GuardExpiry {
  uint8_t slot;
  uint32_t count;
};
void GuardExpired(void* args) {
  const auto posted = sys_ValueOf<GuardExpiry>(args);
  Slot& s = g.slots[posted.slot];
  if (!sys_StartCountCurrent(&s.guardStarts, posted.count) || !s.r.used) return;
  // A data request's datagram still waiting for the link is withdrawn: the
  // transfer is reported failed and must not reach the air afterwards. Its
  // request slot is parked until the answer.
  if (s.request != PERS_REQUEST_SLOT_END && s.r.params.signalling == 0) Withdraw(s.request);
  Report(posted.slot, SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED, true);
}
template <uint8_t N>
void GuardFired() {
  sys_PostValue(TASK_PERS, GuardExpired, GuardExpiry{N, sys_StartCountNow(&g.slots[N].guardStarts)});
}
constexpr void (*kGuardFns[CALL_SESSION_SLOTS])() = {GuardFired<0>, GuardFired<1>, GuardFired<2>};

void GuardStart(uint8_t index) {
  Slot& s = g.slots[index];
  if (s.guard == nullptr) s.guard = sys_TimerCreate(kGuardFns[index]);
  (void)sys_StartCountBump(&s.guardStarts);
  sys_TimerStart(s.guard, CALL_SESSION_SLOT_GUARD_MS);
}

// The request's octets for the data road (see above).
uint16_t DataOctets(const SessionSlotParams& p, uint8_t* out) {
  if (p.data != nullptr) {
    const auto* text = static_cast<const char*>(p.data);
    uint16_t n = 0;
    while (n < CALL_REQ_180A_OCTETS_MAX && text[n] != 0) {
      out[n] = static_cast<uint8_t>(text[n]);
      ++n;
    }
    return n;
  }
  if (p.statusNumber != MSG_STATUS_NONE) {
    out[0] = p.statusNumber;
    out[1] = p.companion;
    return 2;
  }
  out[0] = static_cast<uint8_t>(p.kind);
  out[1] = static_cast<uint8_t>(p.record >> 8);
  out[2] = static_cast<uint8_t>(p.record);
  return 3;
}

// Posts the slot's request through a request slot of the gate; false when
// the gate has none free (the open then fails as not served).
bool PostRequest(uint8_t index) {
  Slot& s = g.slots[index];
  if (UnitRoad(s.r.params)) {
    PostUnitStatus(index);  // its own time-out ends it: no guard
    return true;
  }
  const SessionSlotParams& p = s.r.params;
  if (TextRoad(p)) {
    PostText(index);
    if (g_text.slot == index) GuardStart(index);
    return true;
  }
  if (pers_RequestSlotCountFree() == 0) return false;
  const uint32_t key = KeyOf(index);
  const bool secure = (p.flags & SLOT_FLAG_SECURE) != 0;
  if (p.signalling != 0) {
    uint8_t payload[CALL_PAYLOAD_1809] = {};
    call_SignallingBodyPut(payload, CALL_PAYLOAD_1809, {p.kind, static_cast<uint16_t>(p.record), 0, 0, p.flags, p.word});
    s.request = call_PostRequest1809(key, &kRequestOps, false, payload, 0, secure);
  } else {
    uint8_t octets[CALL_REQ_180A_OCTETS_MAX];
    CallDataBody body{};
    body.octet_count = DataOctets(p, octets);
    // The in-band modem sends the octets as a block-form frame (the bridge
    // reads them as the datagram's).
    body.block_word = static_cast<uint16_t>(kBlockFlag | body.octet_count << 1);
    if (!pers_IsTrunkedScope()) BridgeHold(s);
    s.request = call_PostRequest180A(key, &kRequestOps, false, body, octets, 0, secure);
  }
  GuardStart(index);
  return true;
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
  UnparkAll();  // the request gate starts empty with the services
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
  s.request = PERS_REQUEST_SLOT_END;
  s.accepted = false;
  s.cancelAsked = false;
  g.current = slot;
  ++g.opens;
  if (g.scripted) {
    for (uint32_t i = 0; i < g.scriptSteps; ++i)
      Post({ops, slot, count, g.script[i].report, g.script[i].value, false});
  } else if (!g.holdReports && !PostRequest(slot)) {
    Post({ops, slot, count, SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED, true});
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

void call_SessionSlotHandResult(uint32_t result, uint32_t detail) {
  const uint8_t slot = g.current;
  if (slot == SLOT_NONE || !g.slots[slot].r.used) return;
  if (result == 0) {
    Report(slot, SLOT_REPORT_ENDED, detail, true);
  } else {
    Report(slot, SLOT_REPORT_FAILURE, result, true);
  }
}

uint8_t call_SessionSlotCurrent() { return g.current; }

bool call_SessionSlotRefuses() {
  for (const Slot& s : g.slots)
    if (!s.r.used) return false;
  return true;
}

bool call_SessionSlotFree(uint8_t slot) { return slot < CALL_SESSION_SLOTS && !g.slots[slot].r.used; }

bool call_SessionsBusy() { return AnyUsed(); }
bool call_SessionSlotCondition() {
  for (const Slot& s : g.slots)
    if (s.r.used && s.accepted) return true;
  return false;
}

bool call_SessionSlotCancel(uint8_t slot) {
  if (slot >= CALL_SESSION_SLOTS || !g.slots[slot].r.used) return false;
  if (g_unit.slot == slot) {
    trk_StatusEnd(USV_RESULT_FAILED);  // its result ends the slot
    return true;
  }
  const uint8_t request = g.slots[slot].request;
  if (request == PERS_REQUEST_SLOT_END || !pers_RequestSlotIsActive(request, &kRequestOps)) return false;
  if (g.slots[slot].r.params.signalling == 0) {
    // A data request is the data bridge's or the in-band modem's, which the
    // CP task's stop (0x1806: the active channel mode's) never reaches: no
    // one would answer it and the gate's supervision would stop the radio.
    // The request is withdrawn (Withdraw): taken back before the link took
    // it, it is answered done C (ended: cancelled); too late, the request
    // ends with its own answer (delivered or failed).
    g.slots[slot].cancelAsked = true;
    Withdraw(request);
    return true;
  }
  pers_SendRequestSlot(request);
  return true;
}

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

bool call_SessionLayerAcceptsReselect() { return g.started && !AnyUsed(); }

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
  for (uint32_t i = 0; i < CALL_SESSION_SLOTS; ++i) {
    v.slots[i] = g.slots[i].r;
    v.request[i] = g.slots[i].request;
  }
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
    GuardStop(s);
    SwTimer* const guard = s.guard;
    const SwStartCount guardStarts = s.guardStarts;
    s = {};
    s.starts.count = count;
    s.request = PERS_REQUEST_SLOT_END;
    s.guard = guard;
    s.guardStarts = guardStarts;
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
  g_unit = {SLOT_NONE, 0};
  g_text = {SLOT_NONE, 0};
  UnparkAll();
}

void call_SessionSlotsTestPowerUp() {
  // The timers lived on the previous machine: forgotten, not stopped.
  for (Parked& p : g_parked) p = {false, nullptr, {p.starts.count + 1, p.starts.stale}};
  for (Slot& s : g.slots) {
    const uint32_t count = s.starts.count + 1;
    const uint32_t guardCount = s.guardStarts.count + 1;
    s = {};
    s.starts.count = count;
    s.guardStarts.count = guardCount;
    s.request = PERS_REQUEST_SLOT_END;
  }
  call_SessionSlotsTestReset(false);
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
